/*
 * Exercises a bounded, most-recent-first stack and a store that renders a named picture once per
 * name and size. The stack test compares the whole contents after each push. The store tests hold
 * on to an earlier result and use isSameImage to tell a kept rendition from a fresh one, so object
 * identity, not pixels, shows whether the store rendered again.
 */
#include "Sources/Core3/Document/GXLimitedStack.h"
#include "Sources/Core3/Document/GXPDFCacheStorage.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QStringList entries(const GXLimitedStack& stack)
{
    QStringList list;
    for (const QVariant& entry : stack.array())
        list << entry.toString();
    return list;
}

Image namedPicture(const QString& name)
{
    // One solid colour, so a rendition's centre pixel is red at whatever size it is drawn.
    QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    Image picture = Image::imageWithQImage(pixels);
    picture.setName(name);
    return picture;
}

} // namespace

TEST(GXLimitedStack, PushesInFrontAndHandsBackWhatFallsOff)
{
    GXLimitedStack stack;
    EXPECT_EQ(stack.stackSize(), 10u);
    stack.setStackSize(3);
    struct Step
    {
        const char* push;
        const char* popped;
        QStringList after;
    };
    // With room for three, pushing "d" hands back "a", the oldest. Pushing "b" again only moves it
    // to the front: nothing falls off and it is not listed twice.
    const Step steps[] = {
        {"a", nullptr, {"a"}},
        {"b", nullptr, {"b", "a"}},
        {"c", nullptr, {"c", "b", "a"}},
        {"d", "a", {"d", "c", "b"}},
        {"b", nullptr, {"b", "d", "c"}},
    };
    for (const Step& step : steps) {
        const QVariant popped = stack.pushAndPop(QString::fromLatin1(step.push));
        EXPECT_EQ(popped.isValid(), step.popped != nullptr) << step.push;
        if (step.popped) {
            EXPECT_EQ(popped.toString(), QString::fromLatin1(step.popped));
        }
        EXPECT_EQ(entries(stack), step.after) << step.push;
    }
    // Touching an absent entry neither adds it nor reorders the rest; touching a present one
    // brings it to the front.
    stack.touchObject(QStringLiteral("z"));
    EXPECT_EQ(entries(stack), (QStringList{"b", "d", "c"}));
    stack.touchObject(QStringLiteral("c"));
    EXPECT_EQ(entries(stack), (QStringList{"c", "b", "d"}));
}

TEST(GXPDFCacheStorage, KeyNamesThePictureAndItsSize)
{
    EXPECT_EQ(GXPDFCacheStorage::createNameWithImageName(QStringLiteral("Logo.pdf"), QSizeF(32, 32)),
              QStringLiteral("Logo.pdf:::{32, 32}"));
}

TEST(GXPDFCacheStorage, RendersOncePerNameAndSizeAndLeavesTheNamedPictureAlone)
{
    GXPDFCacheStorage store;
    const Image logo = namedPicture(QStringLiteral("Logo.pdf"));
    const QSizeF sizeBefore = logo.size();
    const size_t representationsBefore = logo.representations().size();

    const Image first = store._cachedImageForImage(logo, QSizeF(32, 32));
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first.isSameImage(logo));
    EXPECT_EQ(first.toQImage().size(), QSize(32, 32));
    EXPECT_EQ(first.toQImage().pixelColor(16, 16), QColor(Qt::red));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(store._cachedImageForImage(logo, QSizeF(32, 32)).isSameImage(first)) << i;
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(logo.size(), sizeBefore);
    EXPECT_EQ(logo.representations().size(), representationsBefore);
}

TEST(GXPDFCacheStorage, KeepsTenRenditionsAndRefusesNamelessPictures)
{
    GXPDFCacheStorage store;
    EXPECT_TRUE(store._cachedImageForImage(Image::imageWithQImage(QImage(4, 4, QImage::Format_ARGB32)), QSizeF(8, 8))
                    .isNull());
    const Image logo = namedPicture(QStringLiteral("Badge.pdf"));
    const Image oldest = store._cachedImageForImage(logo, QSizeF(1, 1));
    // Sides 1 to 11 make eleven renditions, one more than the store keeps, so side 1 drops out and
    // asking for it again gives a different image.
    for (int side = 2; side <= 11; ++side)
        store._cachedImageForImage(logo, QSizeF(side, side));
    EXPECT_EQ(store.count(), 10);
    EXPECT_FALSE(store._cachedImageForImage(logo, QSizeF(1, 1)).isSameImage(oldest));

    // Clearing also ends the keeping: the store still renders afterwards, but two requests for the
    // same 4 × 4 size give different images.
    store.clearInstance();
    EXPECT_EQ(store.count(), 0);
    const Image again = store._cachedImageForImage(logo, QSizeF(4, 4));
    EXPECT_FALSE(again.isNull());
    EXPECT_FALSE(store._cachedImageForImage(logo, QSizeF(4, 4)).isSameImage(again));
}

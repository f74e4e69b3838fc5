/*
 * Exercises an image well through the events a user would cause, such as presses, drags, drops,
 * keys and menu requests, and then reads its state, its signals or its painted pixels. What the
 * well shows can come from a plain image, a file reference resolved in a container folder, or an
 * item of an image map. Drops are handed to the listener of a signal and leave the well's own
 * image as it was.
 */
#include "Sources/Controls/GXSharpImageView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

QImage filled(const QColor& color, int width = 16, int height = 16)
{
    // A new QImage holds uninitialised memory, so it is filled before use.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The box slices as plain white templates, 4 points a side.
std::vector<Swatch> boxSwatches()
{
    std::vector<Swatch> swatches;
    for (const char* slice : {"GX_box_LB", "GX_box_L", "GX_box_LT", "GX_box_B", "GX_box_T", "GX_box_RB", "GX_box_R",
                              "GX_box_RT"})
        swatches.push_back({QLatin1String(slice), 4, 4, Qt::white});
    return swatches;
}

bool dropOn(GXSharpImageView& well, QMimeData& data)
{
    // Qt delivers a drop only to a widget that accepted the drag, so a refused enter event ends
    // here and no drop is sent. Both events keep a pointer to data, which must outlive the call.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(GXSharpImageView, APressDraggedOutSendsNothingAndBackInsideShowsTheTint)
{
    GXSharpImageView well;
    well.resize(72, 72);
    press(well, QPointF(30, 30));
    EXPECT_FALSE(well.isTracking()); // no receiver: no pressed look
    release(well, QPointF(30, 30));

    // The spy's connection is the receiver that was lacking above; from here a press starts
    // tracking.
    QSignalSpy actions(&well, &GXSharpImageView::action);
    press(well, QPointF(30, 30));
    EXPECT_TRUE(well.isTracking());
    drag(well, QPointF(200, 30));
    EXPECT_FALSE(well.isTracking());
    drag(well, QPointF(40, 30));
    EXPECT_TRUE(well.isTracking());
    drag(well, QPointF(200, 30));
    release(well, QPointF(200, 30));
    EXPECT_EQ(actions.count(), 0);
    press(well, QPointF(30, 30));
    release(well, QPointF(31, 30));
    EXPECT_EQ(actions.count(), 1);
    key(well, Qt::Key_Space);
    key(well, Qt::Key_Return);
    // One click and two keys: 1 + 2 = 3.
    EXPECT_EQ(actions.count(), 3);
    well.setEnabled(false);
    press(well, QPointF(30, 30));
    release(well, QPointF(30, 30));
    EXPECT_EQ(actions.count(), 3);
}

TEST(GXSharpImageView, DropsNeedPermissionAndReachTheDelegateOnly)
{
    GXSharpImageView well;
    well.resize(72, 72);
    const Image own = Image::imageWithQImage(filled(Qt::red));
    well.setImage(own);
    QList<QColor> delivered;
    QObject::connect(&well, &GXSharpImageView::completeDragOperationWithContent,
                     [&](GXSharpImageView*, const Image& content) {
                         // One pixel is enough, as the dropped pictures have a single colour.
                         delivered << content.toQImage().pixelColor(0, 0);
                     });
    for (const char* type : {"image/png", "image/tiff"}) {
        QMimeData data;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The writer's name is cut from the type: mid(6) drops "image/", so "image/png" gives
        // "PNG".
        filled(Qt::blue).save(&buffer, QByteArray(type).mid(6).toUpper().constData());
        data.setData(QLatin1String(type), bytes);
        well.setAllowDragOperation(false);
        EXPECT_FALSE(dropOn(well, data)) << type;
        well.setAllowDragOperation(true);
        EXPECT_TRUE(dropOn(well, data)) << type;
    }
    EXPECT_EQ(delivered, QList<QColor>({QColor(Qt::blue), QColor(Qt::blue)}));
    EXPECT_TRUE(well.image().isSameImage(own));
    // Not a picture: refused.
    QMimeData broken;
    // Drops are still allowed from the last pass of the loop, so it is the content that gets
    // refused.
    broken.setData(QStringLiteral("image/png"), QByteArray("not a picture"));
    EXPECT_FALSE(dropOn(well, broken));
}

TEST(GXSharpImageView, ReferencesStayInsideTheContainer)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("container"));
    const QString container = root.filePath(QStringLiteral("container"));
    filled(Qt::green).save(root.filePath(QStringLiteral("x.png")));
    filled(Qt::green).save(container + QStringLiteral("/inside.png"));
    // The link's name lies inside the container but its target does not, so a check of the path
    // text alone would let it through.
    QFile::link(root.filePath(QStringLiteral("x.png")), container + QStringLiteral("/link.png"));
    SkinBundle bundle({}, false);

    GXSharpImageView well;
    well.resize(72, 72);
    well.setContainerFolder(container);
    well.setDataRef(QStringLiteral("inside.png"));
    EXPECT_FALSE(well.shownPicture(1.0).isNull());
    for (const QString& hostile : {QStringLiteral("../x.png"), root.filePath(QStringLiteral("x.png")),
                                   QStringLiteral("link.png")}) {
        // A good reference was shown before the loop, so a null picture also means that the old
        // one is not kept.
        well.setDataRef(hostile);
        EXPECT_TRUE(well.shownPicture(1.0).isNull()) << hostile.toStdString();
    }
    // A plain image drops the reference, a reference drops the image.
    well.setImage(Image::imageWithQImage(filled(Qt::red)));
    EXPECT_TRUE(well.dataRef().isEmpty());
    well.setDataRef(QStringLiteral("inside.png"));
    EXPECT_TRUE(well.image().isNull());
}

TEST(GXSharpImageView, BoxAndRoundedBackgroundFadeWhenDisabled)
{
    SkinBundle bundle(boxSwatches(), false);
    const QColor fill(40, 80, 160);
    for (qreal ratio : {1.0, 2.0}) {
        GXSharpImageView well;
        well.resize(72, 72);
        well.setEditorMode(false);
        well.setFillBackgroundColor(fill);
        EXPECT_EQ(at(render(well, ratio), 36, 36), fill) << ratio; // interior
        EXPECT_EQ(at(render(well, ratio), 1, 1), fill) << ratio;   // a corner slice, tinted
        well.setEnabled(false);
        // 115 / 255 is an opacity of about 0.45.
        EXPECT_NEAR(at(render(well, ratio), 36, 36).alpha(), 115, 1) << ratio;
        EXPECT_NEAR(at(render(well, ratio), 1, 1).alpha(), 115, 1) << ratio;

        well.setEnabled(true);
        well.setRoundedCorners(true);
        QImage image = render(well, ratio);
        EXPECT_EQ(at(image, 36, 36), fill) << ratio;
        // The corner's circle is centred on (21, 21). From there (1, 1) is about 28.3 away and
        // stays empty, while (21, 1) is 20 away and is filled.
        EXPECT_EQ(at(image, 1, 1).alpha(), 0) << ratio; // outside the radius of 21
        EXPECT_EQ(at(image, 21, 1), fill) << ratio;
        well.setEnabled(false);
        EXPECT_NEAR(at(render(well, ratio), 36, 36).alpha(), 115, 1) << ratio;
    }
}

TEST(GXSharpImageView, TheMenuOffersCopyAndPasteByClickCtrlClickAndTheMenuKey)
{
    GXSharpImageView well;
    well.resize(72, 72);
    QList<QByteArray> commands;
    for (QAction* item : GXSharpImageView::contextMenu()->actions())
        commands << item->property("action").toByteArray();
    EXPECT_EQ(commands, QList<QByteArray>({"copyTextureParamInfo", "pasteTextureParamInfo"}));
    int shown = 0;
    QObject::connect(&well, &GXSharpImageView::contextMenuRequested, [&](QMenu* menu, const QPoint&) {
        EXPECT_EQ(menu, GXSharpImageView::contextMenu());
        ++shown;
    });
    QTest::mouseClick(&well, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    press(well, QPointF(10, 10), Qt::ControlModifier);
    release(well, QPointF(10, 10), Qt::ControlModifier);
    key(well, Qt::Key_Menu);
    EXPECT_EQ(shown, 3);
    // The menu belongs to the class, not to this well, so an open one would outlast the test.
    GXSharpImageView::contextMenu()->hide();
    well.setEditorMode(false);
    key(well, Qt::Key_Menu);
    // With the editor mode off the menu key asks for nothing, so the count stays.
    EXPECT_EQ(shown, 3);
}

TEST(GXSharpImageView, ABoundIndexPicksTheItemOfTheSpriteSheet)
{
    // A vertical sheet of 90 × 60 items, one colour each.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    QImage sheet(90, 60 * 5, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < 5; ++row)
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                sheet.setPixelColor(x, row * 60 + y, colours[row]);
    GXSharpImageView well;
    well.resize(72, 72);
    well.setImageMap(sheet);
    // Set by name through the property system, so the property has to be declared and writable for
    // imageIndex() to see the value.
    well.setProperty("imageIndex", 3);
    EXPECT_EQ(well.imageIndex(), 3);
    // Items count from 0, so index 3 covers rows 180 to 239 of the sheet, the yellow band.
    EXPECT_EQ(well.shownPicture(1.0).pixelColor(10, 10), QColor(Qt::yellow));
}

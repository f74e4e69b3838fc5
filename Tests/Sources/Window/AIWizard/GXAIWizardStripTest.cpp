// The AI wizard's history strip: what each item shows and how big it is,
// selection by a click, the live-resize hiding, and Copy of the shown
// result with its lazy clipboard data.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the strip's out-of-bounds lines while installed.
int stripTestOutOfBoundsLines = 0;
QtMessageHandler stripTestPreviousHandler = nullptr;

// Swallows the lines it counts; other messages go on to the handler that was installed before, if
// there is one.
void stripTestMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("generateHistoryArray[")))
        ++stripTestOutOfBoundsLines;
    else if (stripTestPreviousHandler)
        stripTestPreviousHandler(type, context, message);
}

class GXAIWizardStripTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    // Runs before the fixture's members are destroyed, so the workspace lets go of the locations
    // while the folder and defaults still exist.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // One rectangle layer on a 500 × 500 page and no history; each test appends the entries it
    // needs before it shows the wizard.
    static std::unique_ptr<GX3Document> stripTestDocument()
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(500, 500));
        document->addLayer(core3test::rectangleLayer(QRectF(10, 10, 200, 200)));
        return document;
    }

    // ARGB32 keeps a colour's alpha, and it is the format the copied pictures are converted to
    // before they are compared.
    static QImage stripTestPicture(int width, int height, QColor color = QColor(200, 40, 40))
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(color);
        return picture;
    }

    // The index is stored as given, without a check against the number of images, so a test can
    // build an entry that points past its pictures.
    static QVariantMap stripTestEntry(const QVariantList& images, qint64 imageIndex)
    {
        return {{GX3Document::key_params, QVariantMap{{QStringLiteral("prompt"), QStringLiteral("a kite")}}},
                {GX3Document::key_images, images},
                {GX3Document::key_imageIndex, imageIndex}};
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// A picture gives a thumbnail item as wide as its proportions; an entry
// still being generated, or one whose image index is past its pictures, a
// 54 × 54 spinner with the running percentage on a dark tile.
TEST_F(GXAIWizardStripTest, ItemsShowThumbnailsOrASpinner)
{
    std::unique_ptr<GX3Document> document = stripTestDocument();
    // A reference into the document, so the entries appended here are the ones the wizard reads.
    QList<QVariantMap>& history = document->aiGeneratedHistoryArray();
    history << stripTestEntry({stripTestPicture(200, 100)}, 0);
    // One picture but index 3: the entry has an image and still has to be shown as loading.
    history << stripTestEntry({stripTestPicture(100, 100)}, 3);
    history << QVariantMap{{GXAIWizardWindow::kInProgress, true}};
    // Declared after the document, so it is destroyed first and its raw document pointer stays
    // valid for its whole life. The other tests keep the same order.
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    // Calls the timer's handler by hand to move the clock on without waiting. The percentage must
    // be above 0, or the comparison below could not tell a value passed to the spinner from an
    // untouched one.
    for (int i = 0; i < 30; ++i)
        wizard.generateProgressAnimationTimer();
    const double percentage = wizard.progressClock().percentage();
    ASSERT_GT(percentage, 0);

    struct Case
    {
        const char* name;
        qint64 index;
        QSizeF size;
        bool picture;
    };
    // The height is fixed at 54, so 200 × 100 becomes 54 × 200 / 100 = 108 wide; without a usable
    // picture the item is square.
    const Case cases[] = {
        {"2 : 1 picture", 0, {108, 54}, true},
        {"image index past the pictures", 1, {54, 54}, false},
        {"running entry", 2, {54, 54}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wizard.sizeForGenerateHistoryItemAtIndex(c.index), c.size) << c.name;
        GXTemplateCollectionViewItem* item = wizard.historyStripItemAtIndex(c.index);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->title(), QString()) << c.name;
        GXPreviewImageView* preview = item->multiImageView();
        EXPECT_EQ(preview->imagesCount(), c.picture ? 1u : 0u) << c.name;
        EXPECT_EQ(preview->isLoading(), !c.picture) << c.name;
        EXPECT_EQ(preview->layerBackgroundColor(), c.picture ? QColor() : QColor::fromRgbF(0.12f, 0.12f, 0.12f)) << c.name;
        if (c.picture) {
            // The item holds the scaled thumbnail, 108 × 54, and not the 200 × 100 original.
            EXPECT_EQ(preview->image().size(), c.size.toSize()) << c.name;
        } else {
            EXPECT_TRUE(preview->indeterminate()) << c.name;
            EXPECT_TRUE(preview->spinnerAnimation()) << c.name;
            EXPECT_DOUBLE_EQ(preview->loadingPercentage(), percentage) << c.name;
        }
        // isVisibleTo() asks whether the button would show if the preview did, so a preview that
        // is itself hidden cannot make these checks pass.
        EXPECT_FALSE(preview->editButton()->isVisibleTo(preview)) << c.name;
        EXPECT_FALSE(preview->downloadButton()->isVisibleTo(preview)) << c.name;
        EXPECT_FALSE(preview->zoomButton()->isVisibleTo(preview)) << c.name;
        // The shown entry (the last) carries the accent border.
        EXPECT_EQ(preview->borderColor(), c.index == 2 ? ColorAdditions::accentColor() : QColor()) << c.name;
    }

    // Past the history: no item and one line in the log.
    stripTestOutOfBoundsLines = 0;
    // Installed round this one call only, so no other lookup is counted. Index 3 is the first one
    // past the three entries.
    stripTestPreviousHandler = qInstallMessageHandler(stripTestMessageHandler);
    GXTemplateCollectionViewItem* none = wizard.historyStripItemAtIndex(3);
    qInstallMessageHandler(stripTestPreviousHandler);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(stripTestOutOfBoundsLines, 1);
}

// A click on a thumbnail shows its entry; the strip scrolls to the shown
// entry after its layout and hides while the window is being resized.
TEST_F(GXAIWizardStripTest, ClickSelectsAndResizeHidesTheStrip)
{
    std::unique_ptr<GX3Document> document = stripTestDocument();
    // Widths of 100, 150 and 200 make each entry recognisable by its picture; the width of 100
    // awaited below can only be entry 0.
    for (int i = 0; i < 3; ++i)
        document->aiGeneratedHistoryArray() << stripTestEntry({stripTestPicture(100 + 50 * i, 100)}, 0);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    GXTemplatesCollectionView* strip = wizard.historyStrip();
    // Waits until no scroll or reload is pending, since a click before that could hit an item
    // about to move or be replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.reqHistoryScrollIndex() == -1 && !wizard.reqCorrectReload(); }, 2000));
    // The wizard opens on the last entry, so the click on the first one is a real change of
    // selection.
    EXPECT_EQ(wizard.historyIndex(), 2);
    auto* first = qobject_cast<GXTemplateCollectionViewItem*>(strip->itemAtIndexPath(GXIndexPath{0, 0}));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isVisible());
    QTest::mouseClick(first->multiImageView(), Qt::LeftButton, {}, first->multiImageView()->rect().center());
    EXPECT_EQ(wizard.historyIndex(), 0);
    // Looked up again because the selection may have rebuilt the items, which would leave the
    // earlier pointer stale.
    first = qobject_cast<GXTemplateCollectionViewItem*>(strip->itemAtIndexPath(GXIndexPath{0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->multiImageView()->borderColor(), ColorAdditions::accentColor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.imageView()->image().width() == 100; }, 2000));

    // No events are processed between the two resizes, so a delayed reshow cannot run in between;
    // the strip must stay hidden through both and come back only once the event loop runs.
    wizard.resize(wizard.width() + 40, wizard.height());
    EXPECT_FALSE(strip->isVisible());
    wizard.resize(wizard.width() + 40, wizard.height());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 2000));
    // Hiding must not empty the strip: its three items are still there when it returns.
    EXPECT_EQ(strip->numberOfItemsInSection(0), 3);
}

// Copy promises PNG and TIFF; the PNG read back is the shown picture. With
// no result the types are there without data. Another owner taking the
// clipboard releases the kept picture.
TEST_F(GXAIWizardStripTest, CopyPromisesTheShownPicture)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    {
        std::unique_ptr<GX3Document> empty = stripTestDocument();
        GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
        wizard.showDialog(empty.get(), nullptr);
        QTest::qWait(20);
        // Copy stays enabled without a result, which is how the clipboard can end up with formats
        // that have no data.
        EXPECT_TRUE(wizard.validateCommand("copy:"));
        wizard.copy();
        const QMimeData* data = clipboard->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png")));
        EXPECT_TRUE(data->hasFormat(QStringLiteral("image/tiff")));
        EXPECT_TRUE(data->data(QStringLiteral("image/png")).isEmpty());
        EXPECT_TRUE(data->data(QStringLiteral("image/tiff")).isEmpty());
    }

    std::unique_ptr<GX3Document> document = stripTestDocument();
    // An alpha of 200 makes the comparisons below also prove that transparency survives both PNG
    // and TIFF.
    const QImage picture = stripTestPicture(64, 32, QColor(10, 120, 230, 200));
    document->aiGeneratedHistoryArray() << stripTestEntry({picture}, 0);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    wizard.showDialog(document.get(), nullptr);
    QTest::qWait(20);
    wizard.copyToClipboard();
    // The wizard holds on to the picture after copying, because the data is encoded from it only
    // when someone asks for it.
    EXPECT_EQ(wizard.copyCachedImage().size(), picture.size());
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
    // A reader may pick another pixel format, and QImages of different formats do not compare
    // equal, so both sides are brought to ARGB32.
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), picture);
    QImage tiff;
    ASSERT_TRUE(tiff.loadFromData(data->data(QStringLiteral("image/tiff")), "TIFF"));
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_ARGB32), picture);

    // Replaces the wizard's clipboard content, so the data pointer fetched above must not be used
    // from here on.
    clipboard->setText(QStringLiteral("another owner"));
    EXPECT_TRUE(wizard.copyCachedImage().isNull());
}

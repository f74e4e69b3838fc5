// The in-house AI wizard window's own parts without the application: the
// floating previous, next and set-preview buttons, the spinning indicator and
// the counter of the progress display, the log view and its setting, the
// test pictures from the content library, and the custom mask.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Controls/GXAIProgressView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Tests/Support/AIWizardTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Gives each test its own workspace in a temporary folder and switches the in-house parts on, so
// settings and pictures written by one test do not reach the next. The tests open real wizard
// windows and let the event loop run before they read geometry or state.
class GXAIWizardInHouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The locations come first because the setting on the next line is written through the
        // workspace's defaults; in the other order it would not land in this test's own store.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXTrevikEdition"));
        GXAuthoringPreviews::setAuthoringBuildForTesting(true);
    }
    void TearDown() override
    {
        // The override and the locations are process-wide, so both are put back here. This runs
        // before the members are destroyed, so the workspace no longer refers to the temporary
        // folder or the defaults when they go.
        GXAuthoringPreviews::setAuthoringBuildForTesting(std::nullopt);
        GXWorkspace::setLocations({});
    }

    // The in-house wizard shown for the document, laid out.
    static void openInHouse(GXAIWizardWindow& wizard, GX3Document* document)
    {
        // The assertions need a void function, and a failure here ends only this helper, not the
        // test that called it. The short wait at the end runs the event loop so that pending
        // layout is done before a test measures anything.
        ASSERT_EQ(wizard.showDialog(document, nullptr), 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        QTest::qWait(20);
    }

    QString testPicturesFolder() const
    {
        // Worked out from the workspace on each call, so it is valid only after SetUp has set the
        // locations.
        return QDir(GXWorkspace::texturesFolder()).filePath(QStringLiteral("TestOpacity"));
    }

    // Members are destroyed in reverse order, so the defaults go first while the folder still
    // exists.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// Previous, next and set-preview float over the picture where the in-house
// layout puts them, with every other control; an empty history hides them.
// The normal window keeps previous and next under the picture.
TEST_F(GXAIWizardInHouseTest, FloatingButtonsTakeTheirFrames)
{
    struct Case
    {
        const char* name;
        QString nib;
        int results;
    };
    const Case cases[] = {
        {"in-house with results", GXAIWizardWindow::AIWizardMasterWindow, 2},
        {"in-house, empty history", GXAIWizardWindow::AIWizardMasterWindow, 0},
        {"normal", GXAIWizardWindow::AIWizardWindow, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is given a plain pointer to the document. Declaring the document first means
        // it is destroyed after the wizard, and the same order is kept throughout these tests.
        std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(c.results);
        GXAIWizardWindow wizard(c.nib);
        openInHouse(wizard, document.get());
        const bool master = c.nib == GXAIWizardWindow::AIWizardMasterWindow;
        QWidget* container = wizard.previewContainer();
        // In the normal window the set-preview button is not made at all, and the other two belong
        // to some other parent, so no frames are compared for it.
        if (!master) {
            EXPECT_EQ(wizard.setPreviewFloatingButton(), nullptr);
            EXPECT_NE(wizard.previousButton()->parentWidget(), container);
            EXPECT_TRUE(wizard.previousButton()->isVisible());
            EXPECT_TRUE(wizard.nextButton()->isVisible());
            continue;
        }
        QToolButton* setPreview = wizard.setPreviewFloatingButton();
        ASSERT_NE(setPreview, nullptr);
        // The casts give the list a single element type. With an empty history the buttons still
        // exist inside the container and are merely hidden.
        for (QWidget* button : {static_cast<QWidget*>(wizard.previousButton()),
                                static_cast<QWidget*>(wizard.nextButton()), static_cast<QWidget*>(setPreview)}) {
            EXPECT_EQ(button->parentWidget(), container);
            EXPECT_EQ(button->isVisible(), c.results > 0);
        }
        if (c.results == 0)
            continue;
        // Looks at direct children only, so a widget of the same name deeper in the container
        // cannot be picked up by mistake.
        const auto named = [container](const char* name) {
            return container->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        };
        // The expected frames come from the layout function itself, fed with the sizes the real
        // controls have. The test therefore shows that the window applies that layout to its own
        // picture rectangle, not that the layout's numbers are right.
        GXAIWizardLayout::ControlSizes sizes;
        sizes.info = named("infoButton")->size();
        sizes.zoomOut = named("zoomOutButton")->size();
        sizes.zoom = named("zoomButton")->size();
        sizes.clear = named("clearHistoryButton")->size();
        sizes.save = named("saveButton")->size();
        sizes.cutMask = container->findChild<QToolButton*>(QStringLiteral("cutMaskButton"))->size();
        sizes.status = wizard.docSizeTextField()->sizeHint();
        sizes.previous = wizard.previousButton()->size();
        sizes.next = wizard.nextButton()->size();
        sizes.setPreview = setPreview->size();
        const GXAIWizardLayout::ControlFrames frames =
            GXAIWizardLayout::masterWindowFrames(wizard.controlsPictureRect(), sizes);
        const double height = container->height();
        // The conversion to widget coordinates needs the container's height, and toRect() rounds
        // because widget geometry is in whole pixels.
        const auto placed = [height](const QRectF& frame) { return FlippedCoordinates::toPainter(frame, height).toRect(); };
        EXPECT_EQ(wizard.previousButton()->geometry(), placed(frames.previous));
        EXPECT_EQ(wizard.nextButton()->geometry(), placed(frames.next));
        EXPECT_EQ(setPreview->geometry(), placed(frames.setPreview));
        EXPECT_EQ(named("zoomOutButton")->geometry(), placed(frames.zoomOut));
        EXPECT_EQ(container->findChild<QToolButton*>(QStringLiteral("cutMaskButton"))->geometry(),
                  placed(frames.cutMask));
        EXPECT_EQ(wizard.nextButton()->toolTip(), wizard.nextButtonToolTip());
        EXPECT_FALSE(wizard.nextButtonToolTip().isEmpty());

        // The floating buttons walk the history; set-preview makes the preview.
        const qint64 shown = wizard.historyIndex();
        QTest::mouseClick(wizard.previousButton(), Qt::LeftButton);
        // With two entries, stepping either way reaches the other one, and the remainder covers
        // the wrap: from 1 to 0 and from 0 to 1. The check thus holds whichever entry is shown
        // first, and next must lead back to it.
        EXPECT_EQ(wizard.historyIndex(), (shown + 1) % 2);
        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
        EXPECT_EQ(wizard.historyIndex(), shown);
        QTest::qWait(20);
        QTest::mouseClick(setPreview, Qt::LeftButton);
        // The new preview is observed through the document's edited flag.
        EXPECT_TRUE(document->isDocumentEdited());
    }
}

// While the shown entry is the running one a 32-point indicator spins in the
// middle of the progress view instead of the movie; the answer stops it.
// The status line counts half seconds, and the log view keeps the request
// and the service's log.
TEST_F(GXAIWizardInHouseTest, SpinnerAndCounterFollowTheRequest)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(0);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardMasterWindow);
    aiwizardtest::AnsweringService service(QStringLiteral("in-house"));
    // Adds an image to the outgoing request, so that the log check further down has a picture
    // entry that must be replaced by a word.
    service.prepare = [](const QVariantMap& parameters) {
        QVariantMap request = parameters;
        request.insert(QStringLiteral("image"), QStringLiteral("aGVsbG8="));
        return request;
    };
    wizard.setService(service.service());
    openInHouse(wizard, document.get());
    // The indicator is not made with the window. It appears once a request runs, which is why the
    // test waits for the pointer to become non-null after pressing generate.
    EXPECT_EQ(wizard.progressIndicator(), nullptr);

    wizard.promptView()->setPlainText(QStringLiteral("a glass bead"));
    wizard.generateButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.progressIndicator() != nullptr; }, 2000));
    QWidget* indicator = wizard.progressIndicator();
    EXPECT_EQ(indicator->parentWidget(), wizard.progressView());
    const QSize area = wizard.progressView()->size();
    // Centred with whole-number division: in an area of 300 by 200 the square would sit at 134,
    // 84.
    EXPECT_EQ(indicator->geometry(), QRect((area.width() - 32) / 2, (area.height() - 32) / 2, 32, 32));
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(wizard.isProgressIndicatorAnimating());
    EXPECT_TRUE(wizard.progressView()->isVisible());
    // The progress view is visible as the indicator's parent, yet its movie must stand still.
    EXPECT_FALSE(wizard.progressView()->isPlaying());

    struct Count
    {
        long long ticks;
        const char* text;
    };
    // 12.3 s and 12.7 s of 50 ms ticks.
    for (const Count& count : {Count{246, "12.0 sec"}, Count{254, "12.5 sec"}}) {
        // The window's own timer may have counted some ticks during the waits, so the loop only
        // adds what is still missing. No events run between the loop and the check, so the count
        // cannot move on before the text is read.
        while (wizard.progressClock().ticks() < count.ticks)
            wizard.generateProgressAnimationTimer();
        EXPECT_EQ(wizard.docSizeTextField()->text(), QString::fromLatin1(count.text));
    }
    // The line is laid out again for its text, which it shows whole.
    QTest::qWait(20);
    EXPECT_TRUE(wizard.docSizeTextField()->isVisible());
    EXPECT_GE(wizard.docSizeTextField()->width(), wizard.docSizeTextField()->sizeHint().width());

    QImage picture(80, 40, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    service.result({{QStringLiteral("images"), QVariantList{picture}},
                    {QStringLiteral("log"), QStringLiteral("Using seed: 42")}});
    // Delivering the result is not taken as the end: the test waits until the wizard itself has
    // left the progress state, and then lets the layout settle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isProgress(); }, 2000));
    QTest::qWait(20);
    // The pointer taken while the request ran is used again here, so the indicator has to be
    // hidden and stopped after the answer, not deleted.
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(wizard.isProgressIndicatorAnimating());
    EXPECT_FALSE(wizard.progressView()->isVisible());
    const QString log = wizard.logView()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Generate AI image with parameters:\n{"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("image = YES;"))) << log.toStdString();
    // The request is logged when it is sent and the service's text is appended after it with a
    // line break, so the log must end with the latter.
    EXPECT_TRUE(log.endsWith(QStringLiteral("Using seed: 42\n"))) << log.toStdString();

    // The normal window plays the movie and makes no indicator.
    GXAIWizardWindow normal(GXAIWizardWindow::AIWizardWindow);
    // This window is neither shown nor given a document; starting the animation is enough to see
    // which kind is used. The matching stop leaves nothing running when the window is destroyed.
    normal.startProgressAnimation(true);
    EXPECT_EQ(normal.progressIndicator(), nullptr);
    normal.startProgressAnimation(false);
}

// The logged request says whether a picture goes, never the picture.
TEST_F(GXAIWizardInHouseTest, LoggedRequestHidesThePicture)
{
    // The type of the value decides the wording. A string is reduced to whether it is empty, while
    // a byte array is given by its length, so the three bytes of "abc" read as <3 bytes>.
    const struct
    {
        QVariant image;
        QString expected;
    } cases[] = {{QStringLiteral("aGVsbG8="), QStringLiteral("image = YES;")},
                 {QString(), QStringLiteral("image = NO;")},
                 {QByteArray("abc"), QStringLiteral("image = <3 bytes>;")}};
    for (const auto& c : cases) {
        // A static call, so the wording can be checked without a window or a document.
        const QString text = GXAIWizardWindow::inHouseLoggedRequest(
            {{QStringLiteral("image"), c.image}, {QStringLiteral("prompt"), QStringLiteral("a cup")}});
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        // Parameters other than the picture are logged in plain text.
        EXPECT_TRUE(text.contains(QStringLiteral("prompt = a cup;")));
        EXPECT_FALSE(text.contains(QStringLiteral("aGVsbG8=")));
    }
}

// Showing the log gives it the bottom 127 points; toggling twice restores
// the layout and the setting; the setting is read when a wizard is made.
TEST_F(GXAIWizardInHouseTest, LogViewToggledTwice)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(1);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardMasterWindow);
    openInHouse(wizard, document.get());
    // Tall enough for the content's least height above the log, so that
    // showing the log does not have to grow the window.
    wizard.resize(1200, 1100);
    QTest::qWait(20);
    ASSERT_NE(wizard.logView(), nullptr);
    EXPECT_FALSE(wizard.isLogViewVisible());
    // The frames are recorded after the resize has been laid out. They are what the second toggle
    // has to restore exactly.
    const QRect content = wizard.contentViewFrame();
    const QRect picture = wizard.previewContainer()->geometry();
    EXPECT_EQ(content, wizard.rect());
    EXPECT_FALSE(wizard.logView()->isVisible());

    // The log is opened with the real button and closed further down by calling the slot directly,
    // so the button's connection and the method are both exercised.
    wizard.findChild<QPushButton*>(QStringLiteral("toggleLogButton"))->click();
    QTest::qWait(20);
    EXPECT_TRUE(wizard.isLogViewVisible());
    EXPECT_TRUE(GXWorkspace::userDefaults().boolForKey(GXAIWizardWindow::kAILogViewVisibleKey));
    // Content and log share the window without a gap: at a height of 1100 the content would take
    // rows 0 to 972 and the log would start at 973.
    EXPECT_EQ(wizard.contentViewFrame(), QRect(0, 0, wizard.width(), wizard.height() - 127));
    EXPECT_EQ(wizard.logView()->geometry(), QRect(0, wizard.height() - 127, wizard.width(), 127));
    EXPECT_TRUE(wizard.logView()->isVisible());
    EXPECT_LE(wizard.previewContainer()->geometry().bottom(), wizard.height() - 127);

    wizard.toggleLogButton();
    QTest::qWait(20);
    EXPECT_FALSE(wizard.isLogViewVisible());
    // Each toggle writes the setting at once, so hiding the log is remembered just as showing it
    // is.
    EXPECT_FALSE(GXWorkspace::userDefaults().boolForKey(GXAIWizardWindow::kAILogViewVisibleKey));
    EXPECT_EQ(wizard.contentViewFrame(), content);
    EXPECT_EQ(wizard.previewContainer()->geometry(), picture);
    EXPECT_FALSE(wizard.logView()->isVisible());

    // Written straight to the defaults and before the second wizard is constructed, so its open
    // log can come from the stored setting alone. The first wizard does not pass its state on.
    GXWorkspace::userDefaults().setBool(true, GXAIWizardWindow::kAILogViewVisibleKey);
    GXAIWizardWindow again(GXAIWizardWindow::AIWizardMasterWindow);
    openInHouse(again, document.get());
    EXPECT_TRUE(again.isLogViewVisible());
    EXPECT_TRUE(again.logView()->isVisible());
}

// Test pictures come from the "TestOpacity" folder: two PNGs give entries of
// an opaque and a transparent picture; a missing or empty folder gives none.
TEST_F(GXAIWizardInHouseTest, RandomPicturesFromTheTestFolder)
{
    enum class Folder { TwoPictures, Missing, Empty };
    // The entries column is the history size expected after one successful call: one normally,
    // three when upscaling is on. An empty folder gives none even with upscaling.
    struct Case
    {
        const char* name;
        Folder folder;
        bool upscale;
        qsizetype entries;
    };
    const Case cases[] = {
        {"two pictures", Folder::TwoPictures, false, 1},
        {"two pictures, upscale on", Folder::TwoPictures, true, 3},
        {"missing folder", Folder::Missing, false, 0},
        {"empty folder", Folder::Empty, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same folder within one test, so pictures left by an earlier row are
        // cleared first. Otherwise the missing and empty cases would still find them.
        QDir(testPicturesFolder()).removeRecursively();
        if (c.folder != Folder::Missing) {
            ASSERT_TRUE(QDir().mkpath(testPicturesFolder()));
        }
        if (c.folder == Folder::TwoPictures) {
            for (const char* name : {"red", "blue"}) {
                QImage picture(120, 60, QImage::Format_ARGB32);
                picture.fill(QColor(QString::fromLatin1(name)));
                // One transparent corner in an otherwise solid picture is what later tells the
                // opaque version from the transparent one. It is saved as PNG because that format
                // keeps alpha, and the base name is what the entries report.
                picture.setPixelColor(0, 0, QColor(0, 0, 0, 0));
                ASSERT_TRUE(picture.save(QDir(testPicturesFolder()).filePath(QStringLiteral("%1.png").arg(QLatin1String(name)))));
            }
        }
        std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(0);
        // Set before the wizard is opened on the document.
        document->aiProperties(2)->setAiUseUpscale(c.upscale);
        GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardMasterWindow);
        openInHouse(wizard, document.get());
        // Shift alone must do nothing, and Shift with Control must start it. Had the first call
        // added entries, the history size checked below would be too large.
        EXPECT_FALSE(wizard.generateRandomImages(Qt::ShiftModifier));
        EXPECT_EQ(wizard.generateRandomImages(Qt::ShiftModifier | Qt::ControlModifier), c.entries > 0);
        const QList<QVariantMap>& history = document->aiGeneratedHistoryArray();
        ASSERT_EQ(history.size(), c.entries);
        EXPECT_EQ(document->isDocumentEdited(), c.entries > 0);
        if (c.entries == 0) {
            // An index of -1 stands for having no entry to show.
            EXPECT_EQ(wizard.historyIndex(), -1);
            continue;
        }
        EXPECT_EQ(wizard.historyIndex(), c.entries - 1);
        // Which picture is taken first is left to chance, so either name is accepted, and the rest
        // of the row is compared with the name actually found.
        const QString firstPick = history.first().value(GX3Document::key_params).toMap().value(QStringLiteral("seed")).toString();
        EXPECT_TRUE(firstPick == QLatin1String("red") || firstPick == QLatin1String("blue")) << firstPick.toStdString();
        for (const QVariantMap& entry : history) {
            const QVariantList images = entry.value(GX3Document::key_images).toList();
            ASSERT_EQ(images.size(), 2);
            // Both images come from the same file: in the first the clear corner has become
            // opaque, in the second it is still clear at the full size.
            EXPECT_EQ(images.at(0).value<QImage>().pixelColor(0, 0).alpha(), 255);
            EXPECT_EQ(images.at(1).value<QImage>().pixelColor(0, 0).alpha(), 0);
            EXPECT_EQ(images.at(1).value<QImage>().size(), QSize(120, 60));
            EXPECT_EQ(entry.value(GX3Document::key_imagesData).toList().size(), 2);
            const QVariantList thumbnails = entry.value(GXAIWizardWindow::kThumbnails).toList();
            ASSERT_EQ(thumbnails.size(), 2);
            // The thumbnail is the 120 by 60 picture scaled by 0.9 on both sides, so its 2:1 shape
            // is kept.
            EXPECT_EQ(thumbnails.at(0).value<QImage>().size(), QSize(108, 54));
            EXPECT_EQ(entry.value(GX3Document::key_imageIndex).toInt(), 0);
            EXPECT_TRUE(entry.contains(GX3Document::key_srcImage));
            const QVariantMap params = entry.value(GX3Document::key_params).toMap();
            // Every entry names the call's first pick; the prompt was empty.
            EXPECT_EQ(params.value(QStringLiteral("seed")).toString(), firstPick);
            // With no prompt typed, the name of the pick takes its place, so prompt and seed
            // agree.
            EXPECT_EQ(params.value(QStringLiteral("prompt")).toString(), firstPick);
        }
    }
}

// The custom mask: a readable picture is kept as JPEG depth data and shown;
// Cancel and an unreadable file leave both empty. The check box enables the
// picture and is undone in the wizard.
TEST_F(GXAIWizardInHouseTest, CustomMaskChoices)
{
    std::unique_ptr<GX3Document> document = aiwizardtest::documentWithResults(0);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardMasterWindow);
    openInHouse(wizard, document.get());
    GXAIPropertyStorage* set = document->aiProperties(2);
    ASSERT_NE(wizard.useCustomMaskCheckBox(), nullptr);
    EXPECT_FALSE(wizard.customMaskImageView()->isEnabled());
    // The click has to reach both the stored setting and the enabled state of the picture. Undo
    // goes through the wizard and must take the stored setting back.
    wizard.useCustomMaskCheckBox()->click();
    EXPECT_TRUE(set->aiGenerateCustomMaskCheck());
    EXPECT_TRUE(wizard.customMaskImageView()->isEnabled());
    wizard.undo();
    EXPECT_FALSE(set->aiGenerateCustomMaskCheck());

    const QString good = folder.filePath(QStringLiteral("depth.png"));
    QImage depth(90, 45, QImage::Format_RGB32);
    depth.fill(QColor(128, 128, 128));
    ASSERT_TRUE(depth.save(good));
    // The name ends in .png but the content is plain text, so the file fails on decoding and not
    // on its extension. Closing it flushes the bytes to disk before the wizard reads them.
    const QString bad = folder.filePath(QStringLiteral("broken.png"));
    QFile broken(bad);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();

    struct Case
    {
        const char* name;
        QString path; // empty: Cancel
        bool kept;
    };
    // The order matters, as nothing is reset between the rows. A good picture comes before Cancel
    // and again before the unreadable file, so those two rows prove that a mask already kept is
    // cleared, not just that none is added.
    const Case cases[] = {{"OK", good, true}, {"Cancel", QString(), false}, {"OK", good, true},
                          {"unreadable", bad, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(wizard.customMaskImageView(), Qt::LeftButton);
        // The click returns with the panel open instead of blocking in it, so the test can find it
        // by its object name and operate it.
        auto* panel = wizard.findChild<QFileDialog*>(QStringLiteral("customMaskOpenPanel"));
        ASSERT_NE(panel, nullptr);
        if (c.path.isEmpty()) {
            panel->reject();
        } else {
            panel->selectFile(c.path);
            // QFileDialog makes accept() protected while QDialog has it public. The call through
            // the base class is allowed and, being virtual, still runs the file dialog's own
            // version.
            static_cast<QDialog*>(panel)->accept();
        }
        // Runs the event loop so that anything posted when the panel closed is done before the
        // data is read.
        QTest::qWait(10);
        // The bytes FF D8 open every JPEG file. The source was a PNG, so finding them shows that
        // the picture was encoded again and not copied.
        EXPECT_EQ(set->aiCustomDepthImageData().startsWith("\xff\xd8"), c.kept);
        EXPECT_EQ(set->aiCustomDepthImageData().isEmpty(), !c.kept);
        EXPECT_EQ(wizard.customMaskImage().isNull(), !c.kept);
        if (c.kept) {
            // The mask shown keeps the size of the chosen picture.
            EXPECT_EQ(wizard.customMaskImage().size(), QSize(90, 45));
        }
    }
}

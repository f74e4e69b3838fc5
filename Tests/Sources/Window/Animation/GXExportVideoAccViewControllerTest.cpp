// The video export accessory offscreen: the first export's choices, the
// resolution list, the accessory's heights per format, the custom size with
// its locked proportions, what each format asks the export for, the limits
// of its fields, the remembered options, and the preview (a still, then
// the animation; closing stops it).
#include "Sources/Window/Animation/GXExportVideoAccViewController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MovieWriter.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a real accessory against a throwaway workspace. SetUp puts a temporary folder and a
// defaults store in place and writes the start-up options. A test then builds a document,
// constructs the accessory from it, works the controls through their accessors and selectTag, and
// reads back titles, sizes, export settings or the stored options. The store is the state that
// successive accessories share within a test, so a second accessory shows what the first one
// remembered. TearDown lets background work finish before the workspace is reset.
class GXExportVideoAccViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture never fills `defaults` itself. This call has to do it, so it must come
        // before the pointer is used below. No resolutionTag is written with the options, so a new
        // accessory starts at tag 0, the document's own size.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        // The start-up default the application delegate writes.
        defaults->setObject(QVariantMap{{QStringLiteral("formatTag"), 0},
                                        {QStringLiteral("fps"), 25},
                                        {QStringLiteral("quality"), 0.8},
                                        {QStringLiteral("transparentBackground"), false},
                                        {QStringLiteral("loopVideo"), true}},
                            GXExportVideoAccViewController::kRecentExportVideoOptions);
    }
    void TearDown() override
    {
        // The order matters: work on the pool ends first, then the locations are reset, and the
        // store and the folder go last, with the fixture's members. Work still running after this
        // point could reach a workspace that is no longer there.
        QThreadPool::globalInstance()->waitForDone();
        GXWorkspace::setLocations({});
    }

    // A document of that size with one layer moving over `seconds`.
    static std::unique_ptr<GX3Document> videoAccDocument(QSizeF size, double seconds = 1.0)
    {
        // The layer's origin moves by a quarter of the width, 100 points for a document 400 wide.
        // The move is set after the timeline points are added and before recording stops. The
        // preview test relies on the default of one second when it counts pictures.
        auto document = std::make_unique<GX3Document>();
        document->setSize(size);
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, size);
        document->addLayer(layer);
        document->addTimelinePoint(seconds);
        document->addTimelinePoint(seconds);
        document->setValueWithKeyPathForLayer(layer->originPoint() + QPointF(size.width() / 4, 0),
                                              QStringLiteral("originPoint"), layer.get());
        document->stopRecording(nullptr);
        return document;
    }

    // Chooses an item as a user would. QComboBox emits `activated` only for user interaction, not
    // for setCurrentIndex, so the signal is sent by hand. The ASSERT leaves just this helper when
    // the tag is missing, and the calling test carries on. Callers that may meet an absent format
    // therefore look it up with findData first.
    static void selectTag(GXPopUpButton* popUp, qint64 tag)
    {
        const int index = popUp->findData(tag);
        ASSERT_GE(index, 0) << tag;
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }

    // Items without text, such as the separators of a QComboBox, are left out, so the expected
    // lists name just the choices.
    static QStringList resolutionTitles(GXExportVideoAccViewController& accessory)
    {
        QStringList titles;
        for (int i = 0; i < accessory.resolutionPopUpButton()->count(); ++i)
            if (!accessory.resolutionPopUpButton()->itemText(i).isEmpty())
                titles << accessory.resolutionPopUpButton()->itemText(i);
        return titles;
    }

    // Returns a map of its own, read from the store at the time of the call. Changing it alters
    // nothing until it is written back with setObject, as the HEVC test does.
    QVariantMap recentOptions() const
    {
        return defaults->dictionaryForKey(GXExportVideoAccViewController::kRecentExportVideoOptions);
    }

    // Declared before `defaults`, so it is destroyed after it: the store goes while its folder
    // still exists.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXExportVideoAccViewControllerTest, TheFirstExportStartsFromTheDefaults)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(640, 480));
    GXExportVideoAccViewController accessory(document.get());
    // isVisible() is false for a child whose window is not shown, so the visibility checks below
    // mean something only after this call.
    accessory.show();
    EXPECT_EQ(accessory.exportFormatTag(), GXExportVideoAccViewController::kFormatQuickTime);
    EXPECT_EQ(accessory.formatPopUpButton()->currentText(), QStringLiteral("QuickTime"));
    EXPECT_EQ(accessory.exportResolutionTag(), 0);
    ASSERT_FALSE(resolutionTitles(accessory).isEmpty());
    EXPECT_EQ(resolutionTitles(accessory).first(), QStringLiteral("Document (640 x 480)"));
    EXPECT_EQ(accessory.fpsTextField()->text(), QStringLiteral("25"));
    EXPECT_FLOAT_EQ(accessory.exportQuality(), 0.8f);
    // Looping is on from the stored options although its box is hidden for QuickTime. Hiding a
    // control does not change its value.
    EXPECT_TRUE(accessory.loopVideo());
    EXPECT_FALSE(accessory.loopCheckBox()->isVisible());
    EXPECT_FALSE(accessory.transparentBackground());
    EXPECT_TRUE(accessory.transparentBackgroundCheckBox()->isVisible());
    EXPECT_TRUE(accessory.qualityContainerView()->isVisible());
    EXPECT_FALSE(accessory.customSizeContainerView()->isVisible());
}

// The preset's number is the height of a 16:9 frame, and the design is scaled until it touches the
// frame. SD is 480 high and 853.33 wide. A 1000 x 500 design meets the width first and comes to
// 853 x 426, with fractions dropped rather than rounded. A square design meets the height first
// and comes to 480 x 480.
TEST_F(GXExportVideoAccViewControllerTest, PresetsFitTheDesignIntoA16By9Frame)
{
    struct Case
    {
        QSizeF design;
        QStringList titles;
    };
    const Case cases[] = {
        {{1000, 500},
         {"Document (1000 x 500)", "SD (853 x 426)", "HD (1280 x 640)", "Full HD (1920 x 960)", "Custom"}},
        {{500, 500}, {"Document (500 x 500)", "SD (480 x 480)", "HD (720 x 720)", "Full HD (1080 x 1080)", "Custom"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GX3Document> document = videoAccDocument(c.design);
        GXExportVideoAccViewController accessory(document.get());
        EXPECT_EQ(resolutionTitles(accessory), c.titles);
    }
    // SD of the wide design is written at even sizes by codecs that halve
    // the colour resolution.
    std::unique_ptr<GX3Document> wide = videoAccDocument(QSizeF(1000, 500));
    GXExportVideoAccViewController accessory(wide.get());
    selectTag(accessory.resolutionPopUpButton(), 480);
    // The settings keep the odd width of 853. Going down to 852 is left to
    // MovieWriter::outputSize, while 426 is even already and stays.
    const GXMovieExportSettings settings = accessory.exportSettings(1.0);
    EXPECT_EQ(QSize(settings.width, settings.height), QSize(853, 426));
    EXPECT_EQ(MovieWriter::outputSize(MovieWriter::Codec::H264, QSize(settings.width, settings.height)),
              QSize(852, 426));
}

TEST_F(GXExportVideoAccViewControllerTest, EveryResolutionShowsWholeInItsPopUp)
{
    // The second design has more digits in its Document title, which asks for more room than the
    // first.
    for (const QSizeF design : {QSizeF(800, 600), QSizeF(12000, 9000)}) {
        std::unique_ptr<GX3Document> document = videoAccDocument(design);
        GXExportVideoAccViewController accessory(document.get());
        accessory.show();
        GXPopUpButton* popUp = accessory.resolutionPopUpButton();
        const QWidget* container = popUp->parentWidget();
        for (int i = 0; i < popUp->count(); ++i) {
            const QString title = popUp->itemText(i);
            if (title.isEmpty())
                continue;
            // A closed pop-up draws its current item, so each title is made current before its
            // room is measured.
            popUp->setCurrentIndex(i);
            EXPECT_GE(ControlAdditions::popUpTitleRoom(*popUp), popUp->fontMetrics().horizontalAdvance(title))
                << title.toStdString();
        }
        // The pop-up lies inside the accessory.
        EXPECT_LE(popUp->geometry().right(), container->width());
        EXPECT_LE(container->geometry().right(), accessory.width());
    }
}

// The custom size row adds 29 points whatever the format: 194 to 223, 178 to 207 and 168 to 197. A
// change to that row's height has to be made in the whole customHeight column.
TEST_F(GXExportVideoAccViewControllerTest, TheAccessoryHeightFollowsFormatAndCustomSize)
{
    struct Case
    {
        qint64 format;
        int height;
        int customHeight;
    };
    const Case cases[] = {
        {GXExportVideoAccViewController::kFormatQuickTime, 194, 223},
        {GXExportVideoAccViewController::kFormatGIF, 178, 207},
        {GXExportVideoAccViewController::kFormatHEVC, 168, 197},
        {GXExportVideoAccViewController::kFormatMP4, 168, 197},
        {GXExportVideoAccViewController::kFormatM4V, 168, 197},
    };
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(1000, 500));
    GXExportVideoAccViewController accessory(document.get());
    accessory.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        if (accessory.formatPopUpButton()->findData(c.format) < 0) {
            // Offered only where the encoder exists.
            EXPECT_EQ(c.format, GXExportVideoAccViewController::kFormatHEVC);
            EXPECT_FALSE(MovieWriter::isAvailable(MovieWriter::Codec::HEVC));
            continue;
        }
        selectTag(accessory.formatPopUpButton(), c.format);
        // The previous round ended on Custom, so a preset is chosen first to fold the size fields
        // away before the plain height is measured.
        selectTag(accessory.resolutionPopUpButton(), 720);
        EXPECT_EQ(accessory.height(), c.height);
        selectTag(accessory.resolutionPopUpButton(), GXExportVideoAccViewController::kResolutionCustom);
        EXPECT_EQ(accessory.height(), c.customHeight);
        const bool gif = c.format == GXExportVideoAccViewController::kFormatGIF;
        EXPECT_EQ(accessory.qualityContainerView()->isVisible(), !gif);
        EXPECT_EQ(accessory.loopCheckBox()->isVisible(), gif);
        EXPECT_EQ(accessory.transparentBackgroundCheckBox()->isVisible(),
                  gif || c.format == GXExportVideoAccViewController::kFormatQuickTime);
        if (gif) {
            // Transparent Background sits 8 points above Loop.
            EXPECT_EQ(accessory.loopCheckBox()->geometry().top() - accessory.transparentBackgroundCheckBox()->geometry().bottom() - 1, 8);
        }
    }
}

TEST_F(GXExportVideoAccViewControllerTest, CustomSizeKeepsTheProportionsAndItsLimits)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(1000, 500));
    // No preset stored: the fields start at 0 and 0.
    GXExportVideoAccViewController accessory(document.get());
    accessory.show();
    selectTag(accessory.resolutionPopUpButton(), GXExportVideoAccViewController::kResolutionCustom);
    EXPECT_EQ(accessory.widthTextField()->text(), QStringLiteral("0"));
    EXPECT_EQ(accessory.heightTextField()->text(), QStringLiteral("0"));
    EXPECT_FALSE(recentOptions().contains(QStringLiteral("resolutionTag"))) << "Custom is never stored";

    accessory.widthTextField()->clear();
    // Typed with key events rather than setText, because a line edit reports textEdited for typing
    // and not for text set by code. At 2:1 a width of 800 gives a height of 400.
    QTest::keyClicks(accessory.widthTextField(), QStringLiteral("800"));
    EXPECT_EQ(accessory.heightTextField()->text(), QStringLiteral("400"));
    EXPECT_EQ(accessory.exportResolutionWithTag(GXExportVideoAccViewController::kResolutionCustom), QSizeF(800, 400));
    // Below 2 pixels nothing reaches the writer.
    accessory.widthTextField()->clear();
    // A width of 1 would make the height 0.5. Both sides come out as 2, so the lower limit holds
    // for each side and takes precedence over the proportions.
    QTest::keyClicks(accessory.widthTextField(), QStringLiteral("1"));
    EXPECT_EQ(accessory.exportResolutionWithTag(GXExportVideoAccViewController::kResolutionCustom), QSizeF(2, 2));

    // With a preset stored, Custom starts from it, and a format change
    // fills the fields again from it.
    selectTag(accessory.resolutionPopUpButton(), 720);
    selectTag(accessory.resolutionPopUpButton(), GXExportVideoAccViewController::kResolutionCustom);
    EXPECT_EQ(accessory.widthTextField()->text(), QStringLiteral("1280"));
    EXPECT_EQ(accessory.heightTextField()->text(), QStringLiteral("640"));
    // A value that fits no preset marks the field, so the check after the format change shows that
    // it was really filled again.
    accessory.widthTextField()->setText(QStringLiteral("99"));
    selectTag(accessory.formatPopUpButton(), GXExportVideoAccViewController::kFormatGIF);
    EXPECT_EQ(accessory.widthTextField()->text(), QStringLiteral("1280"));

    // A new panel never opens with Custom while a preset is stored.
    GXExportVideoAccViewController next(document.get());
    EXPECT_EQ(next.exportResolutionTag(), 720);
}

TEST_F(GXExportVideoAccViewControllerTest, FramesPerSecondStayWithinTheirLimits)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(400, 300));
    GXExportVideoAccViewController accessory(document.get());
    // Numbers are held to 1 through 120, so 0 and -3 become 1 and 500 becomes 120. Text that is no
    // number, including an empty field, gives 25 instead of the lower limit.
    const std::pair<const char*, int> cases[] = {{"25", 25}, {"0", 1}, {"-3", 1}, {"", 25}, {"abc", 25}, {"500", 120}, {"12", 12}};
    for (const auto& [text, fps] : cases) {
        accessory.fpsTextField()->setText(QString::fromLatin1(text));
        EXPECT_EQ(accessory.exportFPS(), fps) << text;
    }
}

TEST_F(GXExportVideoAccViewControllerTest, EachFormatAsksForItsCodecFileTypeAndPreset)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(1000, 500));
    GXExportVideoAccViewController accessory(document.get());
    struct Case
    {
        const char* name;
        qint64 format;
        qint64 resolution;
        // `transparent` is the state the box is put in, while `transparency` below is what the
        // export is then asked for. They differ for formats that ignore the box.
        bool transparent;
        QString codec;
        bool transparency;
        QString fileType;
        QString preset;
    };
    // HEVC and mp4 keep their codec and stay opaque even with the box on. QuickTime and GIF switch
    // to ProRes 4444 for transparency. A GIF still names a movie codec, and its file type is what
    // sets it apart. The m4v preset appears at HD but not at Document size.
    const Case cases[] = {
        {"QuickTime", 0, 0, false, "avc1", false, GXRecorderExport::fileTypeQuickTime, {}},
        {"QuickTime transparent", 0, 0, true, GXRecorderExport::codecProRes4444, true,
         GXRecorderExport::fileTypeQuickTime, {}},
        {"HEVC", 1, 0, true, "hvc1", false, GXRecorderExport::fileTypeQuickTime, {}},
        {"mp4 with the box on", 2, 0, true, "avc1", false, GXRecorderExport::fileTypeMPEG4, {}},
        {"m4v at Document", 3, 0, false, "avc1", false, GXRecorderExport::fileTypeM4V, {}},
        {"m4v at HD", 3, 720, false, "avc1", false, GXRecorderExport::fileTypeM4V, "AVAssetExportPresetAppleM4V720pHD"},
        {"GIF", 4, 0, false, "avc1", false, GXRecorderExport::fileTypeGIF, {}},
        {"GIF transparent", 4, 0, true, GXRecorderExport::codecProRes4444, true, GXRecorderExport::fileTypeGIF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (accessory.formatPopUpButton()->findData(c.format) < 0)
            continue;
        selectTag(accessory.formatPopUpButton(), c.format);
        selectTag(accessory.resolutionPopUpButton(), c.resolution);
        // Set after the format is chosen, and also for formats that hide the box, so a tick left
        // over from another format is covered too.
        accessory.transparentBackgroundCheckBox()->setChecked(c.transparent);
        const GXMovieExportSettings settings = accessory.exportSettings(2.5);
        EXPECT_EQ(settings.addImageAttributes.value(GXRecorderExport::key_AVVideoCodecKey).toString(), c.codec);
        EXPECT_FLOAT_EQ(settings.addImageAttributes.value(GXRecorderExport::key_AVVideoQualityKey).toFloat(), 0.8f);
        EXPECT_EQ(settings.transparentBackground, c.transparency);
        EXPECT_EQ(settings.writeToFileAttributes.value(GXRecorderExport::key_AVFileType).toString(), c.fileType);
        EXPECT_EQ(settings.writeToFileAttributes.value(GXRecorderExport::key_AVAssetExportPreset).toString(), c.preset);
        // A missing key and an empty preset both read as an empty string above. The size tells
        // them apart: without a preset the map holds the file type alone.
        EXPECT_EQ(settings.writeToFileAttributes.size(), c.preset.isEmpty() ? 1 : 2);
        EXPECT_DOUBLE_EQ(settings.movieDuration, 2.5);
        // The stored default is on and is passed along for every format here, not just for GIF,
        // the one that shows the box.
        EXPECT_EQ(settings.loopVideo, true);
    }
}

// HEVC is offered from platform version 1561 on (taken down to a whole
// number), and only with its encoder; below it a remembered HEVC choice
// falls back to the first format.
TEST_F(GXExportVideoAccViewControllerTest, HEVCIsOfferedFromVersion1561On)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(640, 480));
    const bool encoder = MovieWriter::isAvailable(MovieWriter::Codec::HEVC);
    struct Case
    {
        double version;
        bool offered;
    };
    // 1560.9 would reach 1561 if it were rounded, so this case pins down that the fraction is cut
    // off. 1561.7 becomes 1561 and is offered.
    const Case cases[] = {{1500.0, false}, {1560.9, false}, {1561.0, true}, {1561.7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Replaces the locations SetUp made, keeping the same store so that the options written
        // below are the ones the accessory reads. This must be done before the accessory is
        // constructed, since it is checked straight after construction.
        GXWorkspace::Locations locations;
        locations.container = folder.filePath(QStringLiteral("container"));
        locations.homeFolder = folder.filePath(QStringLiteral("home"));
        locations.defaults = defaults.get();
        locations.appKitVersionNumber = c.version;
        GXWorkspace::setLocations(locations);
        QVariantMap recent = recentOptions();
        // Just the format is changed in the copy, so the other start-up options stay as they were.
        recent.insert(QStringLiteral("formatTag"), GXExportVideoAccViewController::kFormatHEVC);
        defaults->setObject(recent, GXExportVideoAccViewController::kRecentExportVideoOptions);

        GXExportVideoAccViewController accessory(document.get());
        QStringList titles;
        for (int i = 0; i < accessory.formatPopUpButton()->count(); ++i)
            titles << accessory.formatPopUpButton()->itemText(i);
        // The version alone is not enough. On a machine without the encoder all four cases expect
        // HEVC to be absent and QuickTime to be chosen.
        const bool shown = c.offered && encoder;
        EXPECT_EQ(titles.contains(QStringLiteral("HEVC / H.265")), shown) << titles.join(u',').toStdString();
        EXPECT_EQ(accessory.formatPopUpButton()->findData(GXExportVideoAccViewController::kFormatHEVC) >= 0, shown);
        EXPECT_EQ(accessory.exportFormatTag(),
                  shown ? GXExportVideoAccViewController::kFormatHEVC : GXExportVideoAccViewController::kFormatQuickTime);
        EXPECT_EQ(accessory.exportSettings(1.0).addImageAttributes.value(GXRecorderExport::key_AVVideoCodecKey).toString(),
                  shown ? QStringLiteral("hvc1") : QStringLiteral("avc1"));
        EXPECT_TRUE(titles.contains(QStringLiteral("QuickTime")));
        EXPECT_TRUE(titles.contains(QStringLiteral("GIF")));
    }
}

TEST_F(GXExportVideoAccViewControllerTest, TheOptionsAreRememberedOnEveryChange)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(400, 300));
    {
        GXExportVideoAccViewController accessory(document.get());
        accessory.fpsTextField()->setText(QStringLiteral("30"));
        accessory.qualitySlider()->setDoubleValue(0.5);
        // Switched off while QuickTime is selected and the box is hidden. The later change to GIF
        // must not bring the default back.
        accessory.loopCheckBox()->setChecked(false);
        selectTag(accessory.formatPopUpButton(), GXExportVideoAccViewController::kFormatGIF);
        selectTag(accessory.resolutionPopUpButton(), 1080);
        accessory.transparentBackgroundCheckBox()->setChecked(true);
        accessory.exportOK();
    }
    const QVariantMap stored = recentOptions();
    EXPECT_EQ(stored.value(QStringLiteral("formatTag")).toLongLong(), 4);
    EXPECT_EQ(stored.value(QStringLiteral("resolutionTag")).toLongLong(), 1080);
    // The frame rate is stored as the field's text, whereas SetUp writes the number 25. Both forms
    // have to be readable, as the first test and the check of exportFPS below show.
    EXPECT_EQ(stored.value(QStringLiteral("fps")).toString(), QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("quality")).toDouble(), 0.5);
    EXPECT_TRUE(stored.value(QStringLiteral("transparentBackground")).toBool());
    EXPECT_FALSE(stored.value(QStringLiteral("loopVideo")).toBool());
    GXExportVideoAccViewController next(document.get());
    EXPECT_EQ(next.exportFormatTag(), 4);
    EXPECT_EQ(next.exportResolutionTag(), 1080);
    EXPECT_EQ(next.exportFPS(), 30);
    EXPECT_FALSE(next.loopVideo());
    EXPECT_TRUE(next.transparentBackground());
}

TEST_F(GXExportVideoAccViewControllerTest, ThePreviewShowsAStillThenPlaysTheAnimation)
{
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(400, 200));
    GXExportVideoAccViewController accessory(document.get());
    accessory.show();
    accessory.abortExportVideo(false);
    accessory.generatePreview();
    // qWaitFor keeps handling events while it waits, so results queued for this thread can arrive.
    // A plain sleep would hold them back. The limit is 60000 ms, since the preview has to be
    // rendered and encoded first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessory.previewMovie() != nullptr; }, 60000));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(accessory.isPreviewRunning());
    // 12 frames a second over the animation's second: 13 pictures, each
    // with its frame line, fitted into the preview's view.
    QByteArray data = accessory.previewAnimationData();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    // Both ends of the second are drawn: pictures at 0/12, 1/12 and so on up to 12/12 make 13.
    EXPECT_EQ(reader.imageCount(), 13);
    const QImage first = reader.read();
    const QSize view = accessory.exportVideoImageView()->size();
    // Scaling keeps the 2:1 proportions, so just one side is sure to match the view. Which one
    // depends on the shape of the view.
    EXPECT_TRUE(first.width() == view.width() || first.height() == view.height()) << first.width() << "x" << first.height();
    // The corner pixel lies on the frame line. The tolerance of 6 leaves room for GIF's palette,
    // which holds at most 256 colours.
    EXPECT_NEAR(qRed(first.pixel(0, 0)), 204, 6);
    EXPECT_EQ(accessory.exportVideoImageView()->movie(), accessory.previewMovie());
    EXPECT_EQ(accessory.previewMovie()->state(), QMovie::Running);
    EXPECT_FALSE(accessory.exportVideoProgressBackgroundView()->isVisible());
}

TEST_F(GXExportVideoAccViewControllerTest, ClosingThePanelStopsThePreview)
{
    // A long animation, so that the preview is still being written.
    std::unique_ptr<GX3Document> document = videoAccDocument(QSizeF(400, 200), 60.0);
    GXExportVideoAccViewController accessory(document.get());
    accessory.show();
    accessory.abortExportVideo(false);
    accessory.generatePreview();
    // Makes sure there is something to stop. If the preview had already ended, the checks below
    // would pass without testing anything.
    EXPECT_TRUE(accessory.isPreviewRunning());
    accessory.hide();
    // The worker must end first, so that whatever it posts to this thread is already queued. The
    // event rounds then deliver it, and the checks show that a late result is not taken up by a
    // closed panel. Several rounds are run because handling one event can post another.
    QThreadPool::globalInstance()->waitForDone();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_FALSE(accessory.isPreviewRunning());
    EXPECT_EQ(accessory.previewMovie(), nullptr);
    EXPECT_TRUE(accessory.previewAnimationData().isEmpty());
}

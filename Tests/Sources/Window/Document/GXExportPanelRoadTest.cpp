// Export to File... from a document window, the panel answered as a person
// would: the accessory's format, options, units and size reach the file the
// document writes (TIFF compression read back with the TIFF library, JPEG
// quantisation tables of the quality the slider shows, pixel sizes); and
// File > Print... through the print panel into a PDF file.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Application/GXDepthMapExportDialog.h"
#include "Sources/Application/GXDocumentPrinting.h"
#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Application/GXExportAccessory.h"
#include "Sources/Controls/GXCGCIImageView.h"
#include "Sources/Controls/GXRangeSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

// Drives modal panels from inside the blocking command that opens them, then checks what the
// command left on disk. A command such as saveDocumentTo: does not return while its panel is up,
// so each test queues a zero-delay timer first; the timer's lambda runs in the panel's own event
// loop, polls for the active modal widget, fills it in and accepts or rejects it. Values wanted
// from a panel are copied into locals of the test by reference, because they are checked after the
// command returns. The written files are then read back with separate decoders, and the stored
// export settings are compared with what was typed.
class GXExportPanelRoadTest : public WindowRoadTest
{
protected:
    // A 540 × 300 point design with one rectangle.
    QString writeExportDesign()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
        design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 200, 120)));
        return save(design, QStringLiteral("Export.gyx4"));
    }

    // Runs Export to File..., lets `choose` set the accessory and accepts
    // the panel with `path`.
    static bool exportThroughPanel(GXWindowController* window, const QString& path,
                                   const std::function<void(GXExportAccessory*)>& choose)
    {
        // The timer has to be queued before performCommand, which blocks until the panel closes.
        // The result stays false when no panel appears within about 3 seconds (300 rounds of 10
        // ms) or when the panel has no accessory, so callers wrap the call in ASSERT_TRUE.
        bool answered = false;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 300 && !answered; ++i) {
                if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    auto* accessory = panel->findChild<GXExportAccessory*>();
                    if (!accessory) {
                        // The panel is rejected before leaving, since a panel left open would keep
                        // performCommand waiting in its loop and hang the test.
                        panel->reject();
                        return;
                    }
                    // The callback runs while the panel is open and must not leave it unanswered.
                    // The path is set after it, so the name in place at acceptance is the
                    // caller's, whatever the format choice did to the name field.
                    choose(accessory);
                    panel->selectFile(path);
                    // accept() is a protected slot of QFileDialog, so it is called by name through
                    // the meta-object.
                    QMetaObject::invokeMethod(panel, "accept");
                    answered = true;
                    return;
                }
                // qWait keeps events running between two looks, so a panel that needs a few rounds
                // to come up can still do so.
                QTest::qWait(10);
            }
        });
        window->performCommand("saveDocumentTo:", nullptr);
        settle();
        return answered;
    }

    // Types into a field and leaves it, as a person would.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it. editingFinished is emitted by hand after the Tab, so the value is committed
        // even when the key press moves no focus; a handler can therefore run twice and must give
        // the same result both times.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        emit field->editingFinished();
    }
};

// The first quantisation table of a JPEG file (zigzag order), or empty.
QList<int> exportRoadLuminanceTable(const QByteArray& jpeg)
{
    // Walks the marker segments from offset 2, just past the two-byte start marker. A segment is
    // 0xFF, a marker byte and a big-endian length, so the four bytes read here need at + 4 to lie
    // inside the data. Any other byte where 0xFF is due ends the walk with an empty list, which
    // then fails the comparison in the test.
    for (qsizetype at = 2; at + 4 < jpeg.size();) {
        if (uchar(jpeg[at]) != 0xFF)
            return {};
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        // 0xDB marks a quantisation segment. The byte after the length holds the entry size in its
        // high half, where 0 means one byte per entry, and the table's number in its low half. The
        // number is not looked at: the first table with one-byte entries is taken, provided all 64
        // entries lie inside the data.
        if (marker == 0xDB && at + 5 + 64 <= jpeg.size() && (uchar(jpeg[at + 4]) >> 4) == 0) {
            QList<int> table;
            for (int i = 0; i < 64; ++i)
                table.append(uchar(jpeg[at + 5 + i]));
            return table;
        }
        // Compressed picture data follows the 0xDA segment and is not laid out in segments, so the
        // walk cannot go on past it.
        if (marker == 0xDA)
            return {};
        // The length counts its own two bytes but not the two of the marker. A segment at offset 2
        // with length 16 is followed by one at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return {};
}

// The baseline luminance table scaled to a quality of 1 to 100, in zigzag
// order, as JPEG encoders derive it.
QList<int> exportRoadExpectedTable(int quality)
{
    // Kept row by row, eight entries to a row, unlike the list the function returns.
    static const std::array<int, 64> base = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
        81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Entry i is the row-order index of the i-th value in the file. Entry 2 is 8, the start of the
    // second row, so the third value comes from base[8] = 12 and not from base[2] = 10.
    static const std::array<int, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Whole-number division matters here, as the result is compared entry by entry with the file.
    // Quality 86 gives 200 - 172 = 28, and quality 35 gives 5000 / 35 = 142, cut from 142.86. A
    // quality of 0 would divide by zero, hence the lower limit of 1.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    QList<int> table;
    // Adding 50 rounds to the nearest hundredth part: the first entry, 16, becomes (16 * 28 + 50)
    // / 100 = 4 at quality 86 and (16 * 142 + 50) / 100 = 23 at quality 35. At quality 100 the
    // scale is 0 and each entry would be 0, which the clamp raises to 1; at very low qualities it
    // holds entries at 255, the most one byte can carry.
    for (int i = 0; i < 64; ++i)
        table.append(std::clamp((base[size_t(zigzag[size_t(i)])] * scale + 50) / 100, 1, 255));
    return table;
}

} // namespace

TEST_F(GXExportPanelRoadTest, TIFFCompressionAndPixelSizeReachTheFile)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    // A stored resolution that must have no effect in this test: applied to the 1000 pixels typed
    // below, 300 dpi would give a picture about 4167 pixels wide (1000 * 300 / 72).
    GXWorkspace::setExportResolution(300, GX3DocumentExport::typeTIFF);

    const QString path = folder.filePath(QStringLiteral("Export.tiff"));
    ASSERT_TRUE(exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
        accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(GX3DocumentExport::typeTIFF));
        QComboBox* compression = accessory->tiffCompressionPopup();
        // The popup's item data is the value of the TIFF compression tag itself, so the number
        // chosen here is the one expected from the file and from the stored setting below.
        compression->setCurrentIndex(compression->findData(32773));
        // Unit 2 is pixels, as the "px" in the height field shows. With it the resolution field is
        // disabled, because the size in pixels is then given directly.
        accessory->unitsPopup()->setCurrentIndex(accessory->unitsPopup()->findData(2));
        EXPECT_FALSE(accessory->currentResolutionField()->isEnabled());
        typeInto(accessory->widthField(), QStringLiteral("1000"));
        // The height follows the design's proportions: 1000 * 300 / 540 = 555.6, shown and written
        // as 556.
        EXPECT_EQ(accessory->heightField()->text(), QStringLiteral("556 px"));
    }));
    ASSERT_TRUE(QFileInfo::exists(path));
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFFGetField takes untyped variable arguments and writes through the pointers, so each
    // variable must have exactly the width the library uses for its tag: 16 bits for the
    // compression, 32 for the two sizes. Starting at 0 makes a tag that was not found fail the
    // checks.
    uint16_t compression = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    EXPECT_EQ(compression, 32773);
    // Pixels at 72 dpi, whatever the stored resolution.
    EXPECT_EQ(width, 1000u);
    EXPECT_EQ(height, 556u);
    // Accepting the panel also stores the choices as the settings for later exports, which is
    // checked apart from the file.
    EXPECT_EQ(GXWorkspace::compressionForType(GX3DocumentExport::typeTIFF), 32773u);
    EXPECT_EQ(GXWorkspace::exportUnits(), 2);
}

// Here the resolution is typed and the size follows from it, the reverse of the pixel test above.
// Both the pixel count and the resolution tags must agree with 144 dpi: a file with 1080 pixels
// but a 72 dpi tag would print at twice its size.
TEST_F(GXExportPanelRoadTest, ATIFFStatesTheResolutionTypedIntoThePanel)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    const QString path = folder.filePath(QStringLiteral("Export144.tiff"));
    ASSERT_TRUE(exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
        accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(GX3DocumentExport::typeTIFF));
        accessory->unitsPopup()->setCurrentIndex(accessory->unitsPopup()->findData(1)); // inches
        typeInto(accessory->currentResolutionField(), QStringLiteral("144"));
    }));
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0;
    uint16_t unit = 0;
    // The resolution tags are read as float and the unit as a 16-bit number; as above, the types
    // have to match what the library writes.
    float x = 0;
    float y = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFClose(tiff);
    // Twice the design's 540 points, and a tag that says so.
    EXPECT_EQ(width, 1080u);
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(x, 144.0f);
    EXPECT_FLOAT_EQ(y, 144.0f);
}

// An export that lasts shows the progress a save shows (here at once: the
// delay is set to 0) and the document window goes on painting meanwhile;
// the progress goes with the export, which writes its file. PNG (pictures
// composed) and PDF (a vector page drawn layer by layer).
TEST_F(GXExportPanelRoadTest, AnExportShowsItsProgressAndTheWindowGoesOnPainting)
{
    // Twelve rectangles in four columns and three rows, spaced 130 by 95 points. Layer 5 lands at
    // (140, 105), and the last one ends at (510, 280), inside the 540 × 300 page.
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
    for (int i = 0; i < 12; ++i)
        design.addLayer(core3test::rectangleLayer(QRectF(10 + (i % 4) * 130, 10 + (i / 4) * 95, 110, 80)));
    const QString source = save(design, QStringLiteral("Progress.gyx4"));
    const struct
    {
        QString type;
        QString name;
        // The bytes the written file must begin with. In "\x89PNG" the hex escape ends by itself
        // before the P, which is no hex digit.
        QByteArray magic;
    } cases[] = {{GX3DocumentExport::typePNG, QStringLiteral("Progress.png"), QByteArray("\x89PNG")},
                 {GX3DocumentExport::typePDF, QStringLiteral("Progress.pdf"), QByteArray("%PDF")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new application object for each format, so progress left over from one export cannot
        // count for the next.
        GXApplicationUI ui;
        ui.setSaveProgressDelay(0);
        GXWindowController* window = open(ui, source);
        ASSERT_NE(window, nullptr);
        shot(window);
        int paints = 0;
        bool counting = false;
        // Watches the view's events without taking them: eventFilter returns false, so the view
        // still gets its paint event and draws as usual.
        struct Counter : QObject
        {
            std::function<void()> painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted();
                return false;
            }
        } counter;
        // Paints count only once the watcher below has seen the progress window, so those from
        // opening the window or showing the panel do not make the test pass.
        counter.painted = [&] { paints += counting ? 1 : 0; };
        window->editView()->installEventFilter(&counter);
        bool progressShown = false;
        QTimer watcher;
        watcher.setInterval(1);
        // Ticks arrive only while the export lets the event loop run, so an export that blocked
        // throughout would leave progressShown false. update() merely asks for a repaint; the
        // paint counted above comes when the loop delivers it.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QWidget* progress = ui.saveProgressWindow();
            if (!progress || !progress->isVisible())
                return;
            progressShown = true;
            counting = true;
            window->editView()->update();
        });
        watcher.start();
        const QString path = folder.filePath(c.name);
        const bool answered = exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
            accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(c.type));
        });
        watcher.stop();
        // The filter comes off before the checks, so the count stands for the export and not for
        // whatever is painted while closing.
        window->editView()->removeEventFilter(&counter);
        ASSERT_TRUE(answered);
        EXPECT_TRUE(progressShown);
        EXPECT_GT(paints, 0);
        // The progress must be gone when the command has returned, not merely hidden.
        EXPECT_EQ(ui.saveProgressWindow(), nullptr);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(c.magic.size()) == c.magic);
        // Marking the document unchanged leaves closing with no unsaved changes to ask about; a
        // question here would be a modal panel that nobody answers.
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
}

// Compares the exported file with a picture rendered straight from the document at the same 144
// dpi, so the panel's path and the direct one have to agree pixel by pixel.
TEST_F(GXExportPanelRoadTest, APNGHoldsTheDesignsPixelsAndTheResolutionTypedIntoThePanel)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    const QString path = folder.filePath(QStringLiteral("Export144.png"));
    ASSERT_TRUE(exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
        accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(GX3DocumentExport::typePNG));
        accessory->unitsPopup()->setCurrentIndex(accessory->unitsPopup()->findData(1)); // inches
        typeInto(accessory->currentResolutionField(), QStringLiteral("144"));
    }));
    const QImage written(path, "PNG");
    ASSERT_FALSE(written.isNull());
    // Twice the design's 540 points, and whole dots per metre that say 144 dpi.
    EXPECT_EQ(written.width(), 1080);
    // PNG states its resolution in whole dots per metre: 144 / 0.0254 = 5669.3, stored as 5669.
    EXPECT_EQ(written.dotsPerMeterX(), 5669);
    EXPECT_EQ(written.dotsPerMeterY(), 5669);

    // The same pixels as the design's picture through the toolkit's own
    // PNG writer.
    const QImage picture = GX3DocumentExport::bitmapDocumentImageWithResolution(*document, 144.0);
    ASSERT_EQ(picture.size(), written.size());
    // The reference is written to PNG and read again, so both pictures have been through the
    // format once, and the colour spaces are compared as they come out of a file.
    QByteArray reference;
    QBuffer buffer(&reference);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QImage read = QImage::fromData(reference, "PNG");
    EXPECT_EQ(written.colorSpace(), read.colorSpace());
    // Both sides are brought to the same four-byte format; rows kept in different formats could
    // differ in bytes while showing the same colours.
    const QImage expected = read.convertToFormat(QImage::Format_ARGB32);
    const QImage got = written.convertToFormat(QImage::Format_ARGB32);
    // Counts rows, not pixels. The width * 4 bytes compared are exactly one row of the four-byte
    // format, and the matching sizes asserted above keep both row pointers in range.
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
        differing += std::memcmp(got.constScanLine(y), expected.constScanLine(y), size_t(got.width()) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differ";
}

TEST_F(GXExportPanelRoadTest, AJPEGIsWrittenAtTheQualityItsSliderShows)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    // The case that leaves the slider alone runs first, before any panel of this test has moved
    // it, so it sees the quality stored at the start.
    struct Case
    {
        int moveTo; // -1: the slider is left as it shows
        int quality;
    };
    // The stored quality is 0.86 at first; the preference factor is 0.7.
    for (const Case c : {Case{-1, 86}, Case{35, 35}}) {
        SCOPED_TRACE(c.quality);
        const QString path = folder.filePath(QStringLiteral("Export-%1.jpg").arg(c.quality));
        int shown = 0;
        ASSERT_TRUE(exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
            accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(GX3DocumentExport::typeJPEG));
            if (c.moveTo >= 0)
                accessory->jpegCompressionSlider()->setValue(c.moveTo);
            // Read after the possible move and while the panel is still open, as the accessory
            // belongs to the panel.
            shown = accessory->jpegCompressionSlider()->value();
        }));
        EXPECT_EQ(shown, c.quality);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Comparing the whole table pins down the quality used. Its first entry is 4 at quality 86
        // but would be (16 * 60 + 50) / 100 = 10 at 70, so a file written with the preference
        // factor instead of the slider's value is noticed.
        EXPECT_EQ(exportRoadLuminanceTable(file.readAll()), exportRoadExpectedTable(c.quality));
    }
}

TEST_F(GXExportPanelRoadTest, PrintThroughThePrintPanelWritesOnePageWithTheDesign)
{
    // A half-opaque layer cannot be drawn as outlines: the page is one
    // picture, rendered at three times the printed size times the scaling.
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
    std::unique_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(40, 40, 200, 120));
    layer->setOpacity(0.5);
    design.addLayer(std::move(layer));
    GXApplicationUI ui;
    GXWindowController* window = open(ui, save(design, QStringLiteral("Print.gyx4")));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    // The wide design is set up on landscape paper.
    document->setDocumentSizeWithUndo(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
    ASSERT_TRUE(document->isLandscape());
    EXPECT_DOUBLE_EQ(GXDocumentPrinting::pageSetup(*document).scalingFactor, 1.0);

    // The print counterpart of exportThroughPanel, with the same timer queued ahead of the
    // blocking command. A true result says only that the panel came up and was answered, by accept
    // or by reject, so the caller checks the outcome itself.
    const auto printThroughPanel = [&](const QString& path, double scalingPercent, bool confirm) {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 300 && !answered; ++i) {
                if (auto* panel = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                    // The panel's own file field decides where a PDF goes.
                    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
                        if (field->objectName() == QLatin1String("filename"))
                            field->setText(path);
                    }
                    // The path is given to the printer as well as to the field, so both name the
                    // same file when the panel is answered.
                    panel->printer()->setOutputFileName(path);
                    // The page set-up page of the panel.
                    auto* scaling = panel->findChild<QDoubleSpinBox*>(QStringLiteral("printScaling"));
                    // EXPECT and a test for null instead of ASSERT: an ASSERT would return from
                    // the lambda with the panel still open, and performCommand would go on waiting
                    // in its loop.
                    EXPECT_NE(scaling, nullptr);
                    if (scaling)
                        scaling->setValue(scalingPercent);
                    QMetaObject::invokeMethod(panel, confirm ? "accept" : "reject");
                    answered = true;
                    return;
                }
                QTest::qWait(10);
            }
        });
        window->performCommand("printDocument:", nullptr);
        settle();
        return answered;
    };

    // The command is validated first, as a menu would do before offering it.
    GXCommandState state;
    ASSERT_TRUE(window->validateCommand("printDocument:", state));
    EXPECT_TRUE(state.enabled);
    const QString path = folder.filePath(QStringLiteral("Printed.pdf"));
    ASSERT_TRUE(printThroughPanel(path, 200, true));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 1);
    // Landscape A4, filled across its width.
    const QSizeF page = pdf.pagePointSize(0);
    EXPECT_NEAR(page.width(), 841.89, 0.5);
    EXPECT_NEAR(page.height(), 595.28, 0.5);
    // The layer's picture: its 200 of the design's 540 pt printed across
    // 841.89 pt, times 3, times 200 %.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The PDF is searched as raw bytes for the widths in its image dictionaries. Latin-1 turns
    // each byte into one character, so compressed data in between does no harm to the search, and
    // the widest match is kept in case the file holds more than one image.
    const QByteArray bytes = file.readAll();
    int widest = 0;
    const QRegularExpression widthPattern(QStringLiteral("/Width (\\d+)"));
    for (auto it = widthPattern.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
        widest = std::max(widest, it.next().captured(1).toInt());
    // In numbers: 200 * 841.89 / 540 = 311.8 points, times 6 = 1870.9 pixels. The tolerance of 2
    // leaves room for rounding to whole pixels.
    EXPECT_NEAR(widest, 200 * 841.89 / 540 * 3 * 2, 2);
    // The scaling stays with the document for the next print; a cancelled
    // panel leaves it.
    EXPECT_DOUBLE_EQ(GXDocumentPrinting::pageSetup(*document).scalingFactor, 2.0);
    // 50 % differs from the 200 % accepted before, so a scaling stored in spite of the cancel
    // would show up as 0.5.
    ASSERT_TRUE(printThroughPanel(folder.filePath(QStringLiteral("Cancelled.pdf")), 50, false));
    EXPECT_DOUBLE_EQ(GXDocumentPrinting::pageSetup(*document).scalingFactor, 2.0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Cancelled.pdf"))));
}

// In folder mode the chosen path names a folder and not a picture, and the design's single
// rectangle gives a single file in it. If no folder was made, the listing is empty and the size
// check stops the test before files[0] is read.
TEST_F(GXExportPanelRoadTest, FolderModeWritesAFolderOfPictures)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    const QString path = folder.filePath(QStringLiteral("Layers"));
    ASSERT_TRUE(exportThroughPanel(window, path, [&](GXExportAccessory* accessory) {
        accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(GX3DocumentExport::typePNG));
        accessory->exportFolderModeButton()->setChecked(true);
    }));
    const QStringList files = QDir(path).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("-0.png")));
}

// Two modal steps follow one command here: the depth map dialog, then a file panel for the
// destination. Each has a timer of its own, and the second is queued from within the first.
TEST_F(GXExportPanelRoadTest, TheDepthMapExportRunsItsDialogThenWritesTheFolder)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXPreferencesController::setExportTransparentBackground(false);
    const QString path = folder.filePath(QStringLiteral("Photo"));
    // The starting values of segments and frameTrack lie outside the expected results, so a dialog
    // that was never reached cannot pass the checks at the end.
    int segments = -1;
    CIImage preview;
    QImage frame;
    QPointF frameTrack(9, 9);
    GXDepthMapExportDialog* shown = nullptr;
    bool exported = false;
    // The panel opens once the dialog's own loop has ended.
    std::function<void()> answerPanel = [&] {
        // Polls like exportThroughPanel, but expects a panel without the export accessory: the
        // format and size were settled in the dialog before.
        for (int i = 0; i < 300; ++i) {
            if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                EXPECT_EQ(panel->findChild<GXExportAccessory*>(), nullptr);
                panel->selectFile(path);
                QMetaObject::invokeMethod(panel, "accept");
                exported = true;
                return;
            }
            QTest::qWait(10);
        }
    };
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 300; ++i) {
            if (auto* dialog = qobject_cast<GXDepthMapExportDialog*>(QApplication::activeModalWidget())) {
                // Copied out now, while the dialog shows this document; the dialog is shared and
                // has been closed by the time of the checks.
                segments = dialog->rangeSlider()->segmentCount();
                preview = dialog->depthMapPreviewImage();
                shown = dialog;
                // The 3D preview follows the pointer: a frame for the point
                // under it, drawn away from the main thread.
                QTest::mouseClick(dialog->previewModeButton(), Qt::LeftButton);
                GXCGCIImageView* view = dialog->preview3DView();
                EXPECT_TRUE(view->isVisible());
                // The spy is needed to tell frames apart. The loop below waits up to 5 seconds for
                // rendering started by showing the view to finish, and clearing the spy then drops
                // those frames, so only one caused by the pointer counts.
                QSignalSpy frames(view, &GXCGCIImageView::frameRendered);
                for (int k = 0; k < 50 && view->isRenderingFrame(); ++k)
                    frames.wait(100);
                frames.clear();
                // The pointer at the left edge, half way up.
                QMouseEvent move(QEvent::MouseMove, QPointF(0, view->height() / 2.0), view->mapToGlobal(QPointF()),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                // Sent straight to the view, so the result does not depend on where the real
                // pointer is.
                QApplication::sendEvent(view, &move);
                // Waits until at least one new frame has come and none is still being drawn, for
                // at most 10 seconds. Stopping at the first frame alone could catch one drawn for
                // an older point.
                for (int k = 0; k < 100 && (view->isRenderingFrame() || frames.isEmpty()); ++k)
                    frames.wait(100);
                frame = view->frame();
                frameTrack = view->frameTrackPoint();
                // 5 pixels are raised to 8; the height follows while typing.
                typeInto(dialog->widthField(), QStringLiteral("5"));
                EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("8 px"));
                // 1080 is twice the design's 540 points, so the height becomes 600; the pictures
                // in the folder must have this size.
                typeInto(dialog->widthField(), QStringLiteral("1080"));
                EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("600 px"));
                // Queued before done() because this lambda must return before the command can go
                // on to the file panel. The timer then fires in an event loop, and answerPanel
                // polls until the panel is there.
                QTimer::singleShot(0, answerPanel);
                // The result 1 lets the export go on; the test below ends the dialog with 0 to
                // cancel it.
                dialog->done(1);
                return;
            }
            QTest::qWait(10);
        }
    });
    QAction sender;
    // The tag of the sender makes saveDocumentTo: open the depth map dialog, where the same
    // command without a sender opens the export panel.
    sender.setProperty(GXCommandsRouter::tagPropertyName, 100);
    window->performCommand("saveDocumentTo:", &sender);
    settle();
    ASSERT_TRUE(exported);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(preview.extent(), QRectF(0, 0, 540, 300));
    EXPECT_EQ(frame.size(), QSize(540, 300));
    // The view reports the point as an offset from its centre: the left edge gives 1 across, and
    // half way up gives 0.
    EXPECT_NEAR(frameTrack.x(), 1.0, 0.02);
    EXPECT_NEAR(frameTrack.y(), 0.0, 0.02);
    // One dialog for the process, belonging to no window between showings.
    EXPECT_EQ(shown, GXDepthMapExportDialog::sharedDepthMapExportDialog());
    EXPECT_EQ(shown->parentWidget(), nullptr);
    EXPECT_FALSE(shown->isVisible());
    // The size typed into the dialog is kept as the workspace's export size.
    EXPECT_EQ(GXWorkspace::exportDocumentSize(), QSizeF(1080, 600));
    // The ranges stay in the layer for the next export.
    EXPECT_GE(document->layerPointers().first()->depthMapMin(), 0.0f);
    const QStringList files = QDir(path).entryList(QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("export.jpg"))) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("export_depth.jpg")));
    EXPECT_TRUE(files.contains(QStringLiteral("Readme.txt")));
    const QImage picture(QDir(path).filePath(QStringLiteral("export.jpg")));
    EXPECT_EQ(picture.size(), QSize(1080, 600));
    // With the transparent background off the picture has the export
    // background, white; its depth map is black where no layer lies.
    EXPECT_GE(qGray(picture.pixel(4, 4)), 247);
    // The rectangle from (40, 40) to (240, 160) covers (80, 80) to (480, 320) at double size, so
    // both pixels looked at, near opposite corners, lie outside it. The margin of 8 grey levels
    // allows for JPEG loss.
    const QImage depth(QDir(path).filePath(QStringLiteral("export_depth.jpg")));
    ASSERT_EQ(depth.size(), QSize(1080, 600));
    EXPECT_LE(qGray(depth.pixel(4, 4)), 8);
    EXPECT_LE(qGray(depth.pixel(1075, 595)), 8);
}

// The ranges go into the layer as the slider moves and not when the dialog is accepted, so
// cancelling does not bring the old ones back.
TEST_F(GXExportPanelRoadTest, CancellingTheDepthMapDialogKeepsTheMovedRanges)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 300 && !cancelled; ++i) {
            if (auto* dialog = qobject_cast<GXDepthMapExportDialog*>(QApplication::activeModalWidget())) {
                GXRangeSlider* slider = dialog->rangeSlider();
                // Changes a copy of the segment into a range from 0.25 to 0.5 and emits the
                // slider's own signal, which reaches the dialog as a moved handle would, without
                // simulated dragging.
                QVariantMap segment = slider->segmentAt(0);
                segment.insert(QStringLiteral("isDot"), false);
                segment.insert(QStringLiteral("fromValue"), 0.25);
                segment.insert(QStringLiteral("toValue"), 0.5);
                emit slider->segmentChanged(0, segment);
                // The shared dialog, which refuses a second showing.
                EXPECT_EQ(dialog, GXDepthMapExportDialog::sharedDepthMapExportDialog());
                // Called while the dialog is already up, so the result must be 0 at once; a nested
                // showing would block inside this lambda.
                EXPECT_EQ(dialog->showDialogForDocument(document, window, GX3DepthMapDescription()), 0);
                dialog->done(0);
                cancelled = true;
                return;
            }
            QTest::qWait(10);
        }
    });
    QAction sender;
    sender.setProperty(GXCommandsRouter::tagPropertyName, 100);
    window->performCommand("saveDocumentTo:", &sender);
    settle();
    ASSERT_TRUE(cancelled);
    GX3Layer* layer = document->layerPointers().first();
    EXPECT_FLOAT_EQ(layer->depthMapMin(), 0.25f);
    // A plain colour layer has no depth map: its range is its lower end.
    EXPECT_FLOAT_EQ(layer->depthMapMax(), GX3LayerExport::hasDepthMap(*layer) ? 0.5f : 0.25f);
}

// The name typed into the Export panel decides the format when it ends in
// the extension of one the panel offers; any other name gets the chosen
// format's extension, so the file's contents always match its name.
TEST_F(GXExportPanelRoadTest, ATypedNameChoosesTheFormatItsExtensionNames)
{
    // chosenType is set in the popup before typing, and writtenType is what the popup must show
    // afterwards and what the file must contain. The first three rows make them differ, through an
    // extension that names another format.
    struct Case
    {
        QString chosenType;
        QString typed;
        QString written;
        QString writtenType;
        QByteArray magic;
    };
    // "Crust.JPEG" keeps its long, upper-case extension as typed. In "Poster.v2" the part after
    // the dot names no format on offer, so it stays in the name and .png is added after it. "GIF8"
    // is the beginning shared by both versions of the GIF header.
    const QList<Case> cases = {
        {GX3DocumentExport::typePDF, QStringLiteral("SunnyCrust.png"), QStringLiteral("SunnyCrust.png"),
         GX3DocumentExport::typePNG, QByteArray("\x89PNG")},
        {GX3DocumentExport::typePNG, QStringLiteral("Crust.JPEG"), QStringLiteral("Crust.JPEG"),
         GX3DocumentExport::typeJPEG, QByteArray("\xFF\xD8\xFF")},
        {GX3DocumentExport::typePNG, QStringLiteral("Sheet.pdf"), QStringLiteral("Sheet.pdf"),
         GX3DocumentExport::typePDF, QByteArray("%PDF")},
        {GX3DocumentExport::typePNG, QStringLiteral("Poster.v2"), QStringLiteral("Poster.v2.png"),
         GX3DocumentExport::typePNG, QByteArray("\x89PNG")},
        {GX3DocumentExport::typeGIF, QStringLiteral("Flyer"), QStringLiteral("Flyer.gif"),
         GX3DocumentExport::typeGIF, QByteArray("GIF8")},
    };
    // One window serves all the rows, so a format left by one row is still there for the next, and
    // each row sets its own before typing.
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeExportDesign());
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString shown;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 300 && !answered; ++i) {
                if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    auto* accessory = panel->findChild<GXExportAccessory*>();
                    // Found by the object name Qt gives the name field of its own file dialog. A
                    // platform's native panel has no such child, and the row then fails through
                    // answered.
                    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (!accessory || !name) {
                        panel->reject();
                        return;
                    }
                    accessory->savePopup()->setCurrentIndex(accessory->savePopup()->findData(c.chosenType));
                    // The typed names carry no folder, so the panel's directory decides where they
                    // are written.
                    panel->setDirectory(folder.path());
                    // Typed as a person would, then Enter.
                    name->setFocus();
                    name->selectAll();
                    QTest::keyClicks(name, c.typed);
                    // Read before Enter, which shows that the control follows the typing itself
                    // and does not change only when the panel is accepted.
                    shown = accessory->exportType();
                    QTest::keyClick(name, Qt::Key_Return);
                    answered = true;
                    return;
                }
                QTest::qWait(10);
            }
        });
        window->performCommand("saveDocumentTo:", nullptr);
        settle();
        ASSERT_TRUE(answered);
        EXPECT_EQ(shown, c.writtenType) << "the format control follows the typed name";
        QFile file(folder.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        // Sixteen bytes are more than enough, as the longest beginning in the table has four.
        EXPECT_TRUE(file.read(16).startsWith(c.magic));
        // The pattern starts from the name up to its first dot, so "Poster*" would find a stray
        // "Poster.v2" next to "Poster.v2.png". It is matched from the start of the name, so
        // "Crust*" does not count the SunnyCrust.png of the first row.
        EXPECT_EQ(QDir(folder.path()).entryList({QFileInfo(c.typed).completeBaseName() + QStringLiteral("*")},
                                                QDir::Files).size(),
                  1)
            << "one file, of the name written";
    }
}

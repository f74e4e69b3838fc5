// Printing: a design fills the paper's width or height, centred without
// margins, the page read back from the PDF file the printer wrote.
#include "Sources/Application/GXDocumentPrinting.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The box of the page's pixels that are not white, at one pixel per point.
QRect printedPictureBounds(const QString& pdfPath, QSizeF* pagePoints)
{
    QPdfDocument pdf;
    // A file that fails to load, or one with more or fewer than one page, gives a null rectangle
    // and leaves the caller's page size untouched.
    if (pdf.load(pdfPath) != QPdfDocument::Error::None || pdf.pageCount() != 1)
        return {};
    *pagePoints = pdf.pagePointSize(0);
    // The page is rendered transparent where nothing is printed: over white.
    QImage page(pagePoints->toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&page);
        painter.drawImage(0, 0, pdf.render(0, pagePoints->toSize()));
    }
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel; a blank page
    // therefore returns an empty box.
    QRect bounds;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            // One channel under 200 is enough, so pure red counts, while a faint edge such as 204
            // grey is left out.
            if (qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

} // namespace

TEST(GXDocumentPrinting, TheDesignFillsThePaperCentredWithoutMargins)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = folder.path();
    locations.defaults = &defaults;
    GXWorkspace::setLocations(locations);

    struct Case
    {
        QSizeF design;
        QRectF printed; // on portrait A4, 595.28 x 841.89 pt
    };
    // The smaller ratio sets the scale: for 600 x 200 it is 595.28 / 600 = 0.992, so the height is
    // 198.43 and the top (841.89 - 198.43) / 2 = 321.73.
    const Case cases[] = {
        {QSizeF(600, 200), QRectF(0, 321.73, 595.28, 198.43)},
        {QSizeF(200, 600), QRectF(157.33, 0, 280.63, 841.89)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design.width());
        const QRectF expected = GX3DocumentExport::printedRect(QSizeF(595.28, 841.89), c.design);
        EXPECT_NEAR(expected.x(), c.printed.x(), 0.05);
        EXPECT_NEAR(expected.y(), c.printed.y(), 0.05);
        EXPECT_NEAR(expected.width(), c.printed.width(), 0.05);
        EXPECT_NEAR(expected.height(), c.printed.height(), 0.05);

        GX3Document document;
        document.setSizeUnits(c.design, 3);
        // The rectangle covers the whole design, so the ink found on the page marks the design's
        // own edges.
        document.addLayer(core3test::rectangleLayer(QRectF(QPointF(0, 0), c.design)));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = folder.filePath(QStringLiteral("printed-%1.pdf").arg(c.design.width()));
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Margins are set on purpose: if they were kept, the wide design would start at 20 instead
        // of 0, far outside the 1.5 tolerance.
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        ASSERT_TRUE(GXDocumentPrinting::printDocument(document, printer));

        QSizeF page;
        const QRect bounds = printedPictureBounds(path, &page);
        EXPECT_NEAR(page.width(), 595.28, 0.5);
        EXPECT_NEAR(page.height(), 841.89, 0.5);
        ASSERT_FALSE(bounds.isEmpty());
        EXPECT_NEAR(bounds.left(), c.printed.left(), 1.5);
        EXPECT_NEAR(bounds.top(), c.printed.top(), 1.5);
        // QRect::right() is the last pixel inside the box, so a full 595-pixel row gives 594 and
        // needs the 1 added to compare with an edge.
        EXPECT_NEAR(bounds.right() + 1, c.printed.right(), 1.5);
        EXPECT_NEAR(bounds.bottom() + 1, c.printed.bottom(), 1.5);
    }
    // A default QSizeF is -1 x -1, which has no usable ratio; the answer must be an empty
    // rectangle.
    EXPECT_TRUE(GX3DocumentExport::printedRect(QSizeF(595, 842), QSizeF()).isEmpty());
    // The locations hold a pointer to the local defaults, so they are replaced before it goes out
    // of scope.
    GXWorkspace::setLocations({});
}

/*
 * Prints a document on a single page and remembers the paper and scaling chosen for it.
 * runPrintPanel() ties the parts together: preparePrinter() copies the stored set-up to the
 * printer, the panel lets the user change it, takePageSetup() stores the outcome, and
 * printDocument() draws with it. The set-up travels as a map in a property of the document, while
 * the orientation goes through its print info. Scaling changes the resolution of raster parts, not
 * the size of the design on paper.
 */
#include "Sources/Application/GXDocumentPrinting.h"

#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace GXDocumentPrinting {

namespace {

// The document's page set-up, kept with the document while it is open.
constexpr char kPrintPageSetupProperty[] = "printPageSetup";
// The paper sides are stored in points and the scaling as a factor, so 125 % is kept as 1.25.
const QString kPrintPaperWidthKey = QStringLiteral("paperWidth");
const QString kPrintPaperHeightKey = QStringLiteral("paperHeight");
const QString kPrintScalingKey = QStringLiteral("scalingFactor");

double printScalingWithinLimits(double scaling)
{
    if (!std::isfinite(scaling) || scaling <= 0)
        return 1.0;
    return std::clamp(scaling, kMinimumScalingPercent / 100, kMaximumScalingPercent / 100);
}

} // namespace

PageSetup pageSetup(const GX3Document& document)
{
    // A document without a stored set-up gives an empty map, whose missing values read as 0, and
    // so the defaults remain. The paper is taken only when both sides are positive; an empty one
    // tells preparePrinter() to leave the printer's paper alone.
    const QVariantMap stored = document.property(kPrintPageSetupProperty).toMap();
    PageSetup setup;
    const QSizeF paper(stored.value(kPrintPaperWidthKey).toDouble(), stored.value(kPrintPaperHeightKey).toDouble());
    if (paper.width() > 0 && paper.height() > 0)
        setup.paperSize = paper;
    if (stored.contains(kPrintScalingKey))
        setup.scalingFactor = printScalingWithinLimits(stored.value(kPrintScalingKey).toDouble());
    return setup;
}

void setPageSetup(GX3Document& document, const PageSetup& setup)
{
    // The map is built afresh rather than merged, so a set-up with an empty paper also removes a
    // paper stored earlier.
    QVariantMap stored;
    if (setup.paperSize.width() > 0 && setup.paperSize.height() > 0) {
        stored.insert(kPrintPaperWidthKey, setup.paperSize.width());
        stored.insert(kPrintPaperHeightKey, setup.paperSize.height());
    }
    stored.insert(kPrintScalingKey, printScalingWithinLimits(setup.scalingFactor));
    document.setProperty(kPrintPageSetupProperty, stored);
}

Status printDocument(GX3Document& document, QPrinter& printer, double userScaling)
{
    const auto failed = [&] {
        return Status::failure(QCoreApplication::translate("GXDocumentPrinting", "The document \"%1\" could not be printed.")
                                   .arg(document.displayName()));
    };
    // Written as !(x > 0) so that NaN is caught too, since every comparison with NaN is false.
    if (!(userScaling > 0) || !std::isfinite(userScaling))
        userScaling = 1.0;
    // Full-page mode comes before the margins because in standard mode the page layout refuses
    // margins below the printer's minimum. Both precede the reading of the paper rectangle.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    const QRectF printed = GX3DocumentExport::printedRect(paper, document.size());
    if (printed.isEmpty())
        return failed();
    QPainter painter;
    if (!painter.begin(&printer))
        return failed();
    // The painter counts device pixels of the printer.
    const QRectF device = printer.paperRect(QPrinter::DevicePixel);
    // Points to printer pixels, one factor for both directions. Paper 612 points wide at 600 dpi
    // is 5100 pixels, which gives 5100 / 612 = 8.33.
    const double toDevice = device.width() / paper.width();
    const QRectF target(printed.x() * toDevice, printed.y() * toDevice, printed.width() * toDevice,
                        printed.height() * toDevice);
    // Raster pixels for each point of the document. A 600 point wide design printed 300 points
    // wide at 100 % gets 1 * 3 * 300 / 600 = 1.5.
    const double pixelsPerPoint = userScaling * kRasterOversampling * printed.width() / document.size().width();
    const bool drawn = GX3DocumentExport::drawDocumentPage(document, painter, target, pixelsPerPoint);
    // end() stands first so that it runs even when drawing failed; with the operands swapped, the
    // short circuit would skip it.
    if (!painter.end() || !drawn)
        return failed();
    return success();
}

void preparePrinter(const GX3Document& document, QPrinter& printer)
{
    printer.setPageOrientation(document.isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    const PageSetup setup = pageSetup(document);
    if (!setup.paperSize.isEmpty())
        printer.setPageSize(QPageSize(setup.paperSize, QPageSize::Point));
}

QWidget* makePageSetupPage(const GX3Document& document)
{
    // Made without a parent, so the caller owns the page until it passes it on.
    auto* page = new QWidget;
    page->setWindowTitle(QCoreApplication::translate("GXDocumentPrinting", "Page Setup"));
    auto* layout = new QFormLayout(page);
    auto* scaling = new QDoubleSpinBox(page);
    scaling->setObjectName(QStringLiteral("printScaling"));
    scaling->setRange(kMinimumScalingPercent, kMaximumScalingPercent);
    scaling->setDecimals(0);
    scaling->setSuffix(QStringLiteral(" %"));
    scaling->setValue(pageSetup(document).scalingFactor * 100);
    scaling->setToolTip(QCoreApplication::translate(
        "GXDocumentPrinting", "Pictures on the page are rendered at three times the printed size times this scale."));
    layout->addRow(QCoreApplication::translate("GXDocumentPrinting", "Scale:"), scaling);
    auto* note = new QLabel(
        QCoreApplication::translate("GXDocumentPrinting",
                                    "The design fills the paper's width or height, centred without margins."),
        page);
    note->setWordWrap(true);
    layout->addRow(note);
    return page;
}

void takePageSetup(GX3Document& document, const QPrinter& printer, const QWidget* page)
{
    // Starting from the stored set-up keeps the old scaling when there is no page or no spin box
    // in it.
    PageSetup setup = pageSetup(document);
    // QPageSize gives the sides without regard to orientation, which is why the orientation is
    // stored separately below.
    setup.paperSize = printer.pageLayout().pageSize().size(QPageSize::Point);
    if (const auto* scaling = page ? page->findChild<QDoubleSpinBox*>(QStringLiteral("printScaling")) : nullptr)
        setup.scalingFactor = scaling->value() / 100;
    setPageSetup(document, setup);
    GX3Document::PrintInfo info = document.printInfo();
    info.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                           ? GX3Document::PrintInfo::Orientation::Landscape
                           : GX3Document::PrintInfo::Orientation::Portrait;
    document.setPrintInfo(info);
}

Status runPrintPanel(GX3Document& document, QWidget* window)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.displayName());
    preparePrinter(document, printer);
    QPrintDialog panel(&printer, window);
    panel.setObjectName(QStringLiteral("printPanel"));
    // The panel owns its option pages.
    QWidget* setupPage = makePageSetupPage(document);
    panel.setOptionTabs({setupPage});
    panel.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Leaving before takePageSetup() is what keeps the stored set-up untouched on Cancel.
    if (panel.exec() != QDialog::Accepted)
        return success();
    // Has to run while the panel still exists, as the page belongs to it. The scaling is then read
    // back from the document, already held within its limits.
    takePageSetup(document, printer, setupPage);
    return printDocument(document, printer, pageSetup(document).scalingFactor);
}

} // namespace GXDocumentPrinting

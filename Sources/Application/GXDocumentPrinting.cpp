#include "Sources/Application/GXDocumentPrinting.h"

#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3DocumentExport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>

namespace GXDocumentPrinting {

Status printDocument(GX3Document& document, QPrinter& printer, double userScaling)
{
    const auto failed = [&] {
        return Status::failure(QCoreApplication::translate("GXDocumentPrinting", "The document \"%1\" could not be printed.")
                                   .arg(document.displayName()));
    };
    if (!(userScaling > 0) || !std::isfinite(userScaling))
        userScaling = 1.0;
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
    const double toDevice = device.width() / paper.width();
    const QRectF target(printed.x() * toDevice, printed.y() * toDevice, printed.width() * toDevice,
                        printed.height() * toDevice);
    const double pixelsPerPoint = userScaling * kRasterOversampling * printed.width() / document.size().width();
    const bool drawn = GX3DocumentExport::drawDocumentPage(document, painter, target, pixelsPerPoint);
    if (!painter.end() || !drawn)
        return failed();
    return success();
}

Status runPrintPanel(GX3Document& document, QWidget* window)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.displayName());
    QPrintDialog panel(&printer, window);
    panel.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted)
        return success();
    return printDocument(document, printer);
}

} // namespace GXDocumentPrinting

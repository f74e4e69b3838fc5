#pragma once

#include "Platform/Foundation/Result.h"

#include <QSizeF>

class GX3Document;
class QDoubleSpinBox;
class QPrinter;
class QWidget;

// The Print command: the design on one page, as large as the paper allows,
// centred without margins, its raster parts made at three times the printed
// size times the user's scaling.
namespace GXDocumentPrinting {

// How much finer than the printed size raster parts are rendered.
inline constexpr double kRasterOversampling = 3.0;
// The user's scaling the page set-up offers, in per cent.
inline constexpr double kMinimumScalingPercent = 10;
inline constexpr double kMaximumScalingPercent = 400;

// The page a document was last printed on: its paper (empty for the
// printer's own) and the user's scaling (1 for 100 %). The orientation is
// the document's print info's.
struct PageSetup
{
    QSizeF paperSize;
    double scalingFactor = 1.0;
};
PageSetup pageSetup(const GX3Document& document);
void setPageSetup(GX3Document& document, const PageSetup& setup);

// Prints the design with the printer as it is set up (paper, orientation,
// output file); the printer is switched to the whole paper without margins.
Status printDocument(GX3Document& document, QPrinter& printer, double userScaling = 1.0);

// Sets the printer up from the document's page set-up (orientation, paper).
void preparePrinter(const GX3Document& document, QPrinter& printer);
// The print panel's page set-up page, showing the document's scaling; its
// spin box is named "printScaling".
QWidget* makePageSetupPage(const GX3Document& document);
// After the panel was confirmed: the printer's paper and orientation and the
// page's scaling become the document's page set-up.
void takePageSetup(GX3Document& document, const QPrinter& printer, const QWidget* page);

// Shows the print panel for the document's window, with the page set-up
// page, and prints when it is confirmed. Cancelling is no failure and
// leaves the page set-up as it was.
Status runPrintPanel(GX3Document& document, QWidget* window);

} // namespace GXDocumentPrinting

#pragma once

#include "Platform/Foundation/Result.h"

class GX3Document;
class QPrinter;
class QWidget;

// The Print command: the design on one page, as large as the paper allows,
// centred without margins, its raster parts made at three times the printed
// size times the user's scaling.
namespace GXDocumentPrinting {

// How much finer than the printed size raster parts are rendered.
inline constexpr double kRasterOversampling = 3.0;

// Prints the design with the printer as it is set up (paper, orientation,
// output file); the printer is switched to the whole paper without margins.
Status printDocument(GX3Document& document, QPrinter& printer, double userScaling = 1.0);

// Shows the print panel for the document's window and prints when it is
// confirmed. Cancelling is no failure.
Status runPrintPanel(GX3Document& document, QWidget* window);

} // namespace GXDocumentPrinting

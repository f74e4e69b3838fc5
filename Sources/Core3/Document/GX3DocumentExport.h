#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class GX3Document;
class QPainter;

// What Save, Save As and Save To write for each export type, and the
// pictures, PDF and EPS of a whole design. The document's own type is its
// archive; every other type is drawn from the layers at the export settings
// of the workspace (resolution per type, export size, export unit).
namespace GX3DocumentExport {

inline const QString typeDocument = QStringLiteral("com.morvanelabs.glyphex4document");
inline const QString typePDF = QStringLiteral("com.adobe.pdf");
inline const QString typePDFPasteboard = QStringLiteral("NSPDFPboardType");
inline const QString typeEPS = QStringLiteral("com.adobe.encapsulated-postscript");
inline const QString typeEPSPasteboard = QStringLiteral("NSPostScriptPboardType");
inline const QString typeTIFF = QStringLiteral("public.tiff");
inline const QString typeTIFFPasteboard = QStringLiteral("NSTIFFPboardType");
inline const QString typeJPEG = QStringLiteral("public.jpeg");
inline const QString typePNG = QStringLiteral("public.png");
inline const QString typeGIF = QStringLiteral("com.compuserve.gif");

// The type of a short export name of the save panel ("tiff", "jpg", "png",
// "gif", "pdf", "eps", any case); the document type for no name or another.
QString documentExportTypeForName(const QString& shortName);
// The file name extension of an export type; empty for the document type
// and for types that are not exported.
QString fileNameExtensionForType(const QString& type);

// k: how much larger than the document an export of that size is, the
// smaller of the width and height ratios. A size that is zero, negative or
// not finite, or a document without a usable size, gives 1 (logged).
double exportScaleFactor(const QSizeF& documentSize, const QSizeF& exportSize);

// The design at a resolution in dots per inch (72 draws one pixel per
// point). The export size only decides the page of PDF and EPS (the
// document's size times k); the caller has multiplied the resolution by k.
QImage bitmapDocumentImageWithResolution(GX3Document& document, double dotsPerInch);
// That bitmap as TIFF.
QByteArray bitmapDocumentDataWithResolution(GX3Document& document, double dotsPerInch);
QByteArray PDFDataWithResolution(GX3Document& document, double dotsPerInch, const QSizeF& exportSize = {});
QByteArray EPSDataWithResolution(GX3Document& document, double dotsPerInch, const QSizeF& exportSize = {});

// A picture as the file of a bitmap type (TIFF for any other type); JPEG at
// `jpegQuality` (0 to 1) when given, else at the preferences' compression
// factor. Empty when it cannot be encoded (logged).
QByteArray encodedPicture(const QImage& image, const QString& type, double jpegQuality = -1);

// Where a printed design lies on paper of `paper` points: as large as fits,
// proportions kept, centred, no margins. Empty for unusable sizes.
QRectF printedRect(const QSizeF& paper, const QSizeF& documentSize);
// Draws the design into `target` (the painter's units) as the page of a
// print job; raster parts are made at `pixelsPerPoint` pixels per point of
// the document. False when the design has no usable size or is too large.
bool drawDocumentPage(GX3Document& document, QPainter& painter, const QRectF& target, double pixelsPerPoint);

// While one lives, the PDF and EPS exports (which draw layer by layer on
// the calling thread) report after each layer the share drawn, 0 to 1: the
// document's export inside a save reports its progress through it.
class LayerProgressScope
{
public:
    explicit LayerProgressScope(std::function<void(double share)> progress);
    ~LayerProgressScope();
    LayerProgressScope(const LayerProgressScope&) = delete;
    LayerProgressScope& operator=(const LayerProgressScope&) = delete;

private:
    std::function<void(double share)> m_previous;
};

// Whether a transparent background can be written: not when a layer is
// drawn over what lies below it (a screen layer, a blend mode, a glow with a
// blend mode), which needs an opaque ground. Without it the background
// colour is drawn whatever the preference says.
bool isTransparencyPossible(const GX3Document& document);

// A picture as the export writes it: JPEG at the JPEG format's stored
// quality (the one its slider shows), TIFF in the stored compression (none,
// LZW or PackBits), the other types as encodedPicture() makes them. The
// file states `dotsPerInch` as its resolution where its format holds one
// (TIFF, PNG, JPEG); without it, the picture's own.
QByteArray exportedPicture(const QImage& image, const QString& type, const QSizeF& dotsPerInch = {});

// The bytes written for a type: the archive for the document type, the
// drawing at the type's export resolution times k for the others. A type
// that cannot be made (unknown, or its picture failed) is a failure whose
// message names it; nothing is to be written then.
Result<QByteArray> dataOfType(GX3Document& document, const QString& type);

} // namespace GX3DocumentExport

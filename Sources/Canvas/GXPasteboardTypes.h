#pragma once

#include <QString>
#include <QStringList>

// The pasteboard types of the whole application, as QMimeData formats. Every
// part that writes or reads one of them uses these constants, so a type
// string lives in one place only.
//
// The private types keep their historic strings: other copies of the
// application (and older versions' data) read and write them as they stand.
// The public types are the MIME types the desktop's other programs use.
namespace GXPasteboardTypes {

// --- Private types ---------------------------------------------------------

// Document data: the document property list of all layers.
inline const QString GlyphexPBoardType = QStringLiteral("com.morvanelabs.glyphex.documentPboardType");
// Layer data: an XML property list whose root is an array of layer archives,
// in selection order.
inline const QString GlyphexLayerPBoardType = QStringLiteral("com.morvanelabs.glyphex.layerPboardType");
// The same layer data, declared alone when only a style is copied.
inline const QString GlyphexLayerStylePBoardType = QStringLiteral("com.morvanelabs.glyphex.layerStylePboardType");
// The raw bytes of a unit archive file (its "unit name" key names the unit).
inline const QString StyleUnitPBoardType = QStringLiteral("com.morvanelabs.glyphex.styleUnitPBoardType");
// The drag context: a property-list dictionary (keys below).
inline const QString ContextFilenamesPBoardType = QStringLiteral("com.morvanelabs.glyphex.contextPboardType");
// A property list of one number: the basic shape type.
inline const QString ShapePBoardType = QStringLiteral("Shape Pasteboard Type");
// A property list of one string: the style template's file URL.
inline const QString StyleTemplateURLPBoardType = QStringLiteral("Style Template URL Pasteboard Type");
// A property list of one string: the path of a 3D material template file.
inline const QString MaterialTemplatePBoardType = QStringLiteral("3DMaterialTemplatePasteBoard");
// A property-list array of post-effect parameter dictionaries.
inline const QString DistortionEffectPBoardType = QStringLiteral("com.morvanelabs.glyphex.distortionEffectPboardType");

// Older strings, still read on paste with the same contents.
inline const QString GlyphexPBoardTypeLegacy = QStringLiteral("GlyphexPboardType");
inline const QString GlyphexLayerPBoardTypeLegacy = QStringLiteral("GlyphexLayerPboardType");

// Owned by the parts that use them; named here so no new type reuses them.
inline const QString EffectsDraggedType = QStringLiteral("EffectsDraggedType");
inline const QString TextureParamInfoType = QStringLiteral("TextureParamInfo");
inline const QString LayerDataStorageType = QStringLiteral("LayerDataStorage");
inline const QString SVGDataPasteboardType = QStringLiteral("SVGDataPasteboardType");

// The live-link type: a property-list dictionary of the server name and the
// application data (see LiveLinkData keys below).
inline const QString LinkBackPboardType = QStringLiteral("LinkBackPboardType");

// --- Public types ----------------------------------------------------------

// Pictures: TIFF, with PNG beside it because most Linux programs read only
// PNG from the clipboard.
inline const QString TIFFType = QStringLiteral("image/tiff");
inline const QString PNGType = QStringLiteral("image/png");
inline const QString PDFType = QStringLiteral("application/pdf");
// File names and URLs.
inline const QString FileURLsType = QStringLiteral("text/uri-list");
inline const QString ColorType = QStringLiteral("application/x-color");
inline const QString StringType = QStringLiteral("text/plain");
// Rich text: Qt reads no RTF, so rich text travels as HTML.
inline const QString RichTextType = QStringLiteral("text/html");
// The SVG representation also reads this type.
inline const QString SVGType = QStringLiteral("image/svg+xml");

// --- Drag context keys (ContextFilenamesPBoardType) -------------------------

namespace ContextKey {
inline const QString ContextObject = QStringLiteral("ContextObject");
inline const QString Filenames = QStringLiteral("Filenames");
inline const QString Title = QStringLiteral("Title");
inline const QString ContentDimensions = QStringLiteral("ContentDimensions");
inline const QString DragOffset = QStringLiteral("dragOffset");
inline const QString GroupSelections = QStringLiteral("GroupSelections");
inline const QString SaveVersion = QStringLiteral("saveVersion");
inline const QString DragItemIndex = QStringLiteral("dragItemIndex");
} // namespace ContextKey

// --- Live-link data keys (LinkBackPboardType) --------------------------------

namespace LiveLinkData {
inline const QString ServerName = QStringLiteral("serverName");
inline const QString AppData = QStringLiteral("appData");
// The server name this application writes.
inline const QString GlyphexServerName = QStringLiteral("Glyphex 4");
// The file, in the application's temporary folder, that also receives the
// last live-link data written.
inline const QString TemporaryFileName = QStringLiteral("GlyphexData3.xml");
} // namespace LiveLinkData

} // namespace GXPasteboardTypes

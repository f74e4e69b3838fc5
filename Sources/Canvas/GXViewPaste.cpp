/*
 * Turns what a clipboard or a drag carries into layers of the open document, or into changes to
 * the layers it already has. Both paste() and dropEvent() lead to pastePasteboard(), which reads
 * the optional drag context, opens one undo group and runs the Paster's tests in a fixed order
 * until one ends the chain. Tests either act at once or leave a single pending layer, which
 * insertPending() adds last, before the group closes. Property lists go through one bounded
 * reader, and package resources are taken only from the application's own folders. dragOperation()
 * judges the same data for the drag events without changing the document.
 */
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Canvas/GXCanvasWindowController.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerArchive.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ImageAppropriateColor.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcPaste, "glyphex.canvas")

namespace pb = GXPasteboardTypes;

// Handed to GXShape::shapeWithType() by texturedRectangle(). If the number named no shape,
// newShapeLayer() would return null and no picture could become a rectangle.
constexpr qint32 kRectangleShape = 41;
// The placement files() asks for; imageData() passes 1 to pasteImage() instead.
constexpr qint32 kTexturePlacementFill = 3;
// Groups before this archive version name their layers by title.
constexpr double kGroupsByIdentifierVersion = GX3Document::kGroupsByIdentifierVersion;

QString localizedPaste(const char* key)
{
    return QCoreApplication::translate("GXView", key);
}

// One type's bytes, or nothing when it is absent or larger than a paste may
// be (logged).
std::optional<QByteArray> payload(const QMimeData& pasteboard, const QString& type)
{
    if (!pasteboard.hasFormat(type))
        return std::nullopt;
    QByteArray data = pasteboard.data(type);
    if (data.size() > GXView::kMaxPastePayloadBytes) {
        qCWarning(lcPaste).noquote() << "Paste refused: the" << type << "data is larger than"
                                     << (GXView::kMaxPastePayloadBytes >> 20) << "MB";
        return std::nullopt;
    }
    return data;
}

// The first present type of the list, read as a bounded plain property
// list. Keyed archives are object graphs for a decoder, never plain data:
// one offered where a plain list belongs is refused.
std::optional<QVariant> propertyListPayload(const QMimeData& pasteboard, const QStringList& types,
                                            QString* error = nullptr)
{
    // An absent or oversized type lets the loop go on to the next name, but the first type with
    // usable bytes settles the matter: if it does not parse or is a keyed archive, later types are
    // not tried. error is written only in those two cases and otherwise stays as the caller left
    // it.
    for (const QString& type : types) {
        const std::optional<QByteArray> data = payload(pasteboard, type);
        if (!data)
            continue;
        PropertyList::Limits limits;
        limits.maxBytes = GXView::kMaxPastePayloadBytes;
        const Result<QVariant> read = PropertyList::read(*data, limits);
        if (!read) {
            if (error)
                *error = read.error();
            qCWarning(lcPaste).noquote() << "Paste: the" << type << "data cannot be read:" << read.error();
            return std::nullopt;
        }
        // A keyed archive parses as an ordinary dictionary, so it is recognised only by its
        // top-level $archiver entry.
        if (read->typeId() == QMetaType::QVariantMap && read->toMap().contains(QStringLiteral("$archiver"))) {
            if (error)
                *error = QStringLiteral("a keyed archive");
            qCWarning(lcPaste).noquote() << "Paste refused: the" << type << "data is a keyed archive";
            return std::nullopt;
        }
        return *read;
    }
    return std::nullopt;
}

QStringList layerTitles(const GX3Document& document)
{
    QStringList titles;
    for (const auto& layer : document.layers())
        titles.append(layer->title());
    return titles;
}

// The path of an existing regular file, links resolved; empty otherwise.
QString canonicalFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return QString();
    return info.canonicalFilePath();
}

// The first URL's file when it is a regular local PDF file within the size a
// paste takes; empty otherwise.
QString localPDFFile(const QMimeData& pasteboard)
{
    if (!pasteboard.hasUrls())
        return QString();
    const QList<QUrl> urls = pasteboard.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return GXView::boundedPDFFile(urls.first().toLocalFile());
}

// canonicalFilePath() gives an empty string for something that does not exist. Counting that as
// outside keeps a failed lookup from passing as one of the application's own resources.
bool isInsideFolder(const QString& folder, const QString& canonicalPath)
{
    return !folder.isEmpty() && !canonicalPath.isEmpty() && ApplicationFolders::isInside(folder, canonicalPath);
}

// A package or file the application itself keeps: in the container or the
// content library.
bool isOwnResource(const QString& canonicalPath)
{
    return isInsideFolder(GXWorkspace::getSandboxDataPath(), canonicalPath)
        || isInsideFolder(GXWorkspace::contentPath(), canonicalPath);
}

// A picture's pixel size, from its header, before anything is decoded.
bool isPictureSideAllowed(QImageReader& reader, const QString& name)
{
    const QSize size = reader.size();
    if (size.width() > GXView::kMaxPastePictureSide || size.height() > GXView::kMaxPastePictureSide) {
        qCWarning(lcPaste).noquote() << "Paste refused:" << name << "is larger than" << GXView::kMaxPastePictureSide
                                     << "pixels a side";
        return false;
    }
    return true;
}

// The bitmap the picture reader takes (PDF and SVG have no pixels to
// bound), checked from its header.
bool isPasteboardPictureSideAllowed(const QMimeData& pasteboard)
{
    if (pasteboard.hasFormat(pb::PDFType))
        return true;
    // The first type present decides alone, and later ones are not measured. Data over the payload
    // limit counts as a refusal, while a pasteboard with none of these types passes.
    for (const QString& type : {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                                QStringLiteral("image/gif"), QStringLiteral("image/bmp"), QStringLiteral("image/webp")}) {
        if (!pasteboard.hasFormat(type))
            continue;
        const std::optional<QByteArray> data = payload(pasteboard, type);
        if (!data)
            return false;
        // The reader works on the buffer through a pointer, so the buffer is declared first and
        // destroyed last.
        QBuffer buffer;
        buffer.setData(*data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return isPictureSideAllowed(reader, type);
    }
    return true;
}

// Shrinks to fit, keeps the proportions and never enlarges: 2000 by 1000 into 800 by 600 gives the
// scales 0.4 and 0.6, the smaller one wins, and the result is 800 by 400.
QSizeF fittedInto(const QSizeF& size, const QSizeF& bounds)
{
    if (size.width() <= bounds.width() && size.height() <= bounds.height())
        return size;
    const float scale = std::min(float(bounds.width()) / float(size.width()),
                                 float(bounds.height()) / float(size.height()));
    return QSizeF(size.width() * scale, size.height() * scale);
}

// One above the topmost background layer, or 0.
qsizetype indexAboveBackgrounds(const GX3Document& document)
{
    // Walks down from the top, so the first background met is the highest. With backgrounds at 0
    // and 1 and a shape at 2 the answer is 2, and a new background lands between them and the
    // shape.
    for (qsizetype i = document.layerCount() - 1; i >= 0; --i) {
        if (document.layerAtIndex(i)->tag() == GX3Layer::kTagBackgroundLayer)
            return i + 1;
    }
    return 0;
}

// The window's inspector opens that section of a 2D layer when the pasted
// layer becomes current.
void openSectionNext(const GXView& view, const QString& identifier)
{
    if (GXCanvasWindowController* window = view.windowController())
        window->setInstantLayerInspectorViewIdentifier(identifier, QStringLiteral("2D"));
}

// Null when shapeWithType() has no shape for the number, so callers have to test the result.
std::shared_ptr<GX3Layer> newShapeLayer(qint32 shapeType)
{
    std::shared_ptr<GXShape> shape = GXShape::shapeWithType(shapeType);
    if (!shape)
        return nullptr;
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3ShapeDataSource>(std::move(shape)));
    return layer;
}

// A rectangle filled with the picture of the reference, placed `placement`.
std::shared_ptr<GX3Layer> texturedRectangle(const QString& reference, const Image& picture, qint32 placement)
{
    std::shared_ptr<GX3Layer> layer = newShapeLayer(kRectangleShape);
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    if (!style)
        return nullptr;
    GX3TextureUnit* texture = style->textureUnit();
    texture->setDataRef(reference);
    // A null picture still gives a layer that carries the reference; only the texture and the key
    // colour derived from its pixels are left out.
    if (!picture.isNull())
        texture->setTexture(picture);
    style->setFillType(GX3StyleUnit2D::FillTexture);
    texture->setType(placement);
    if (!picture.isNull())
        texture->setKeyColor(ImageAppropriateColor::appropriateColor(picture));
    return layer;
}

// What a drag context says (all optional).
struct PasteContext
{
    // Set only when a context dictionary was read. It lets picturesAndFiles() go ahead even if the
    // pasteboard has neither a picture nor URLs.
    bool present = false;
    // Default height of pasted shapes and outlines, 30 percent of the document's shorter side: 180
    // in a document of 1000 by 600.
    double side = 0.0;
    QSizeF contentSize;
    QPointF grabShift;
    QString title;
    double saveVersion = 0.0;
    std::optional<QVariantList> groups;
    // Unset means that the context names no file list and the pasteboard's URLs may serve. An
    // empty list is still set and keeps picturesAndFiles() from turning to the URLs.
    std::optional<QStringList> files;
    // files() compares this with names such as Backgrounds and ImageSource to choose a layer's
    // data source, tag and bounds.
    QString originKind;
};

// Without a context on the pasteboard the defaults are returned. Nothing is returned only when a
// context is there but malformed, and pastePasteboard() then gives up before it opens an undo
// group.
std::optional<PasteContext> readContext(const QMimeData& pasteboard, const GX3Document& document)
{
    PasteContext context;
    context.side = double(float(std::min(document.size().width(), document.size().height()) * 0.3));
    context.contentSize = QSizeF(context.side, context.side);
    if (!pasteboard.hasFormat(pb::ContextFilenamesPBoardType))
        return context;
    const std::optional<QVariant> root = propertyListPayload(pasteboard, {pb::ContextFilenamesPBoardType});
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcPaste) << "Paste refused: the drag context is no dictionary";
        return std::nullopt;
    }
    const QVariantMap dictionary = root->toMap();
    context.present = true;
    if (dictionary.contains(pb::ContextKey::ContentDimensions))
        context.contentSize = GeometryStrings::sizeFromString(dictionary.value(pb::ContextKey::ContentDimensions).toString());
    if (dictionary.contains(pb::ContextKey::DragOffset)) {
        // The offset is a fraction of the content and not a length, so the dimensions have to be
        // read first: 0.25 and 0.5 of a 200 by 100 content give a shift of 50 and 50.
        const QSizeF offset = GeometryStrings::sizeFromString(dictionary.value(pb::ContextKey::DragOffset).toString());
        context.grabShift = QPointF(offset.width() * context.contentSize.width(),
                                    offset.height() * context.contentSize.height());
    } else {
        context.grabShift = QPointF(context.contentSize.width() / 2, context.contentSize.height() / 2);
    }
    const QString title = dictionary.value(pb::ContextKey::Title).toString();
    if (!title.isEmpty()) {
        // Translated first and made unique second, because it is the translated name that must not
        // clash with the document's titles.
        const QString translated = QCoreApplication::translate("LocalizableNames", title.toUtf8().constData());
        context.title = StringAdditions::generateUniqueNameWithExistsNames(translated, layerTitles(document));
    }
    // A missing version reads as 0, and that is what layerData() then compares with the version
    // that introduced groups by identifier.
    context.saveVersion = dictionary.value(pb::ContextKey::SaveVersion).toDouble();
    if (dictionary.value(pb::ContextKey::GroupSelections).typeId() == QMetaType::QVariantList)
        context.groups = dictionary.value(pb::ContextKey::GroupSelections).toList();
    if (dictionary.contains(pb::ContextKey::Filenames)) {
        const QVariant files = dictionary.value(pb::ContextKey::Filenames);
        if (files.typeId() != QMetaType::QVariantList) {
            qCWarning(lcPaste) << "Paste refused: the drag context's file list is no list";
            return std::nullopt;
        }
        // A list that is too long refuses the whole paste; it is not cut down to the limit.
        if (files.toList().size() > GXView::kMaxPasteItems) {
            qCWarning(lcPaste) << "Paste refused: more than" << GXView::kMaxPasteItems << "files";
            return std::nullopt;
        }
        QStringList paths;
        for (const QVariant& file : files.toList())
            paths.append(file.toString());
        context.files = paths;
    }
    context.originKind = dictionary.value(pb::ContextKey::ContextObject).toString();
    if (!std::isfinite(context.contentSize.width()) || !std::isfinite(context.contentSize.height()))
        context.contentSize = QSizeF(context.side, context.side);
    return context;
}

// The local files a drag or a clipboard names; other URLs are never read.
std::optional<QStringList> pasteboardFiles(const QMimeData& pasteboard)
{
    // Nothing means that there are no URLs at all, an empty list that none of them is local. The
    // callers here treat both alike.
    if (!pasteboard.hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = pasteboard.urls();
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
        else
            qCInfo(lcPaste).noquote() << "Paste: only local files are read, not" << url.scheme() << "addresses";
    }
    return files;
}

bool hasImageType(const QMimeData& pasteboard)
{
    for (const QString& type : ImageRepresentationRegistry::imagePasteboardTypes()) {
        if (pasteboard.hasFormat(type))
            return true;
    }
    return false;
}

// Qt's hasText() also answers for a list of URLs; only real text counts.
bool hasTextType(const QMimeData& pasteboard)
{
    return pasteboard.hasFormat(pb::StringType) || pasteboard.hasHtml();
}

// Where the step is: go on with the next test, or end with an answer.
struct Step
{
    // Stops the chain in pastePasteboard(). The result counts only then, and a pending layer that
    // goes in can still turn a false into a true answer.
    bool ends = false;
    bool result = false;
    static Step next() { return {}; }
    static Step end(bool result) { return {true, result}; }
};

// A paste in progress: one undo group, named once something was inserted.
class Paster
{
public:
    // Keeps references to the view, its document, the pasteboard and the context, so it must not
    // outlive any of them. The view's document is dereferenced here, so the caller has to test it
    // for null first.
    Paster(GXView& view, const QMimeData& pasteboard, const QPointF& location, const PasteContext& context)
        : m_view(view)
        , m_document(*view.document())
        , m_pasteboard(pasteboard)
        , m_location(location)
        , m_context(context)
    {
    }

    Step documentData();
    Step layerData();
    // True when the template's layers were added.
    bool styleTemplate();
    Step styleTemplateStep()
    {
        // styleTemplate() stands on the left because || would skip the call if m_recognised were
        // already true. The step never ends the chain, so the later tests also run after a
        // template was added.
        m_recognised = styleTemplate() || m_recognised;
        return Step::next();
    }
    Step styleUnit();
    Step picturesAndFiles();
    Step text();
    Step colour();
    Step materialTemplate();
    void shape();
    bool insertPending();
    bool recognised() const { return m_recognised; }

private:
    Step urlOutline();
    Step files(const QStringList& files);
    Step imageData();
    bool copyPackageResources(const QStringList& files);

    GXView& m_view;
    GX3Document& m_document;
    const QMimeData& m_pasteboard;
    QPointF m_location;
    const PasteContext& m_context;
    // Becomes true once a test has claimed the data, even if the data then turns out unusable; for
    // a style template only success counts. pastePasteboard() returns it when no test ended the
    // chain.
    bool m_recognised = false;
    // Prepared by styleUnit() or shape(), the later one replacing the earlier, and inserted by
    // insertPending() when the tests are over.
    std::shared_ptr<GX3Layer> m_pending;
    // Chosen when the layer is prepared, and meaningful only while m_pending is set.
    qsizetype m_pendingIndex = 0;
};

Step Paster::documentData()
{
    const QStringList types{pb::GlyphexPBoardType, pb::GlyphexPBoardTypeLegacy};
    std::optional<QByteArray> data;
    for (const QString& type : types) {
        // The legacy type serves only when the current one is absent or too large.
        if ((data = payload(m_pasteboard, type)))
            break;
    }
    if (!data)
        return Step::next();
    const Result<QVariantMap> dictionary = GX3Document::parseArchive(*data);
    // Unreadable document data does not end the paste, so a later test can still take another form
    // of the same content.
    if (!dictionary) {
        qCWarning(lcPaste).noquote() << "Paste: the document data cannot be read:" << dictionary.error();
        return Step::next();
    }
    GX3Document source;
    source.loadDocumentData(*dictionary);
    if (source.layerCount() == 0)
        return Step::next();
    for (const auto& layer : source.layers())
        m_document.insertLayerWithUndo(layer, m_document.layerCount());
    m_view.setCurrentLayerIndex(m_document.layerCount() - 1);
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_document.validateLayers();
    m_document.validateView();
    return Step::end(true);
}

// Works in two passes: all paths are checked and the packages read before the first resource goes
// into the document, so a refused path leaves the document as it was. An empty list succeeds
// without doing anything.
bool Paster::copyPackageResources(const QStringList& files)
{
    // Only packages the application keeps itself may bring pictures and
    // fonts into the document; a list naming any other place (through "..",
    // a link or plainly) was not written by us, and the paste is refused.
    QList<FileWrapper> packages;
    for (const QString& file : files) {
        const QString path = QFileInfo(file).canonicalFilePath();
        if (path.isEmpty() || !isOwnResource(path)) {
            qCWarning(lcPaste).noquote() << "Paste refused:" << file
                                         << "is neither in the container nor in the content library";
            return false;
        }
        if (!QFileInfo(path).isDir())
            continue;
        // A package that cannot be read, or whose resources cannot be copied, is logged and passed
        // over. Only a path outside the application's own folders makes the result false.
        Result<FileWrapper> package = FileWrapper::fromPath(path);
        if (!package) {
            qCWarning(lcPaste).noquote() << "Paste: the package" << file << "cannot be read:" << package.error();
            continue;
        }
        packages.append(std::move(package).value());
    }
    for (const FileWrapper& package : packages) {
        if (const Status copied = m_document.loadDocumentResourcesFromFileWrapper(package); !copied)
            qCWarning(lcPaste).noquote() << "Paste: resources are not copied:" << copied.error();
    }
    // The packages may have brought fonts the pasted text is set in.
    if (!packages.isEmpty()) {
        if (GXFontManager* fonts = GXFontManager::sharedFontManager())
            fonts->updateGlyphexFontCollection();
    }
    return true;
}

Step Paster::layerData()
{
    const QStringList types{pb::GlyphexLayerPBoardType, pb::GlyphexLayerPBoardTypeLegacy};
    bool present = false;
    for (const QString& type : types)
        present = present || m_pasteboard.hasFormat(type);
    if (!present)
        return Step::next();
    const std::optional<QVariant> root = propertyListPayload(m_pasteboard, types);
    if (!root)
        return Step::next();
    QVariantList elements;
    // The outer form of the data chooses the version handed to deserialize(): a list is read as
    // 527, a lone dictionary as a single layer of version 162.
    double buildVersion = 527.0;
    if (root->typeId() == QMetaType::QVariantMap) {
        elements = {*root};
        buildVersion = 162.0;
    } else if (root->typeId() == QMetaType::QVariantList) {
        elements = root->toList();
    } else {
        qCWarning(lcPaste) << "Paste: the layer data is neither a list nor a dictionary";
        return Step::next();
    }
    if (elements.size() > GXView::kMaxPasteItems) {
        qCWarning(lcPaste) << "Paste refused: more than" << GXView::kMaxPasteItems << "layers";
        return Step::next();
    }

    const QStringList files = m_context.files.value_or(QStringList());
    // Runs before the layers are built, so the pictures and fonts they name are already in the
    // document. A refusal here ends the whole paste, whereas unreadable layer data only passes on
    // to the next test.
    if (!copyPackageResources(files))
        return Step::end(false);

    // Copies of one source group form one group; copies of different
    // groups stay apart, in the order their groups were first met.
    QList<QStringList> sourceGroups;
    // Kept parallel to sourceGroups while the elements are read: copying A and C out of a group of
    // A, B and C puts that group at index 0 there and the new identifiers of both copies at index
    // 0 here. Groups found by title are appended after that.
    QList<QStringList> newGroups;
    std::vector<std::shared_ptr<GX3Layer>> kept;
    for (const QVariant& element : elements) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        auto layer = std::make_shared<GX3Layer>();
        if (!layer->deserialize(element.toMap(), buildVersion))
            continue;
        // The copy of a background becomes an ordinary layer. With the tag kept,
        // indexAboveBackgrounds() would count it, and later backgrounds would be placed above it.
        if (layer->tag() == GX3Layer::kTagBackgroundLayer)
            layer->setTag(0);
        // Read before the new identifier is generated, since it is the link to the layer this copy
        // came from. A copy whose source is not in this document joins no group here.
        const QString oldIdentifier = layer->identifier();
        layer->generateIdentifier();
        const QList<GX3Layer*> sources = m_document.layersWithIdentifiers({oldIdentifier});
        if (!sources.isEmpty()) {
            if (const std::optional<QStringList> group = m_document.groupSelectionForLayer(*sources.first())) {
                qsizetype at = sourceGroups.indexOf(*group);
                if (at < 0) {
                    sourceGroups.append(*group);
                    newGroups.append(QStringList());
                    at = sourceGroups.size() - 1;
                }
                newGroups[at].append(layer->identifier());
            }
        }
        kept.push_back(std::move(layer));
    }
    if (kept.empty())
        return Step::next();

    QList<GX3Layer*> keptPointers;
    for (const auto& layer : kept)
        keptPointers.append(layer.get());

    // Older saved styles name their groups' layers by title.
    if (m_context.saveVersion < kGroupsByIdentifierVersion && m_context.groups) {
        for (const QVariant& entry : *m_context.groups) {
            QStringList group;
            for (const QVariant& title : entry.toList()) {
                // Takes the first layer of that title which is not yet in the group, so a title
                // listed twice picks two layers that share it. This has to happen before the
                // placement loop below renames the layers.
                for (GX3Layer* layer : keptPointers) {
                    if (layer->title() == title.toString() && !group.contains(layer->identifier())) {
                        group.append(layer->identifier());
                        break;
                    }
                }
            }
            if (!group.isEmpty())
                newGroups.append(group);
        }
    }

    const QRectF extent = GX3Document::extentBoundsForLayers(keptPointers);
    const QSizeF fitArea = m_document.size() * 0.75;
    // A height of zero cannot be divided by, so a flat extent gets the plain 75 percent area: 750
    // by 600 in a document of 1000 by 800.
    const QRectF fit = extent.height() > 0
        ? GXToolBox::rectWithEqualAreasTo(QRectF(QPointF(0, 0), fitArea), extent.width() / extent.height())
        : QRectF(QPointF(0, 0), fitArea);
    double scale = 1.0;
    // Only a paste whose context names files is scaled; others keep their size. An extent of 400
    // by 200 with a fit of 800 by 400 gives a scale of 2.
    if (!files.isEmpty() && extent.width() > 0 && extent.height() > 0)
        scale = std::min(fit.width() / extent.width(), fit.height() / extent.height());
    // The layers' drawing, at the size they are placed at, is centred on the
    // location. (The fit rectangle has the extent's proportions, so a scaled
    // extent is the fit itself; at scale 1 half the fit would put a small
    // copy far from the location, off the page when the copy is wide.)
    const QPointF anchor = m_location - QPointF(extent.width() * scale / 2, extent.height() * scale / 2);

    IndexSet selection;
    for (const auto& layer : kept) {
        const QRectF bounds = layer->bounds();
        // Each layer keeps its offset within the extent, scaled along with it. With the extent's
        // left edge at 100, a layer at 150, a scale of 0.5 and the anchor at 300, the layer lands
        // at 325.
        const QPointF origin = anchor + (bounds.topLeft() - extent.topLeft()) * scale;
        layer->setBoundsWithoutBinding(QRectF(origin, bounds.size() * scale));
        // The document's titles are gathered again for each layer, because the copy inserted just
        // before may have taken the name.
        layer->setTitle(StringAdditions::generateUniqueNameForCopyWithExistsNames(layer->title(), layerTitles(m_document)));
        const qsizetype index = m_document.layerCount();
        m_document.insertLayerWithUndo(layer, index);
        // Only visible text layers are collected for the new selection. Each layer is appended on
        // top, so the indexes gathered so far stay right.
        const GX3DataSource* source = layer->dataSource();
        if (source && source->sourceType() == GX3SourceTypeText && layer->isVisible())
            selection.insert(index);
        m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    }
    // Groups refer to layers by identifier, so they are added once all the layers are in the
    // document.
    for (const QStringList& group : newGroups) {
        if (!group.isEmpty())
            m_document.addGroupSelection(group);
    }
    if (!selection.empty())
        m_view.setSelectedLayerIndexes(selection);
    m_document.validateLayers();
    return Step::end(true);
}

bool Paster::styleTemplate()
{
    if (!m_pasteboard.hasFormat(pb::StyleTemplateURLPBoardType))
        return false;
    const std::optional<QVariant> root = propertyListPayload(m_pasteboard, {pb::StyleTemplateURLPBoardType});
    // Anything but a string gives an empty URL, which is not a local file and so meets the refusal
    // below.
    const QUrl url(root && root->typeId() == QMetaType::QString ? root->toString() : QString());
    if (!url.isLocalFile()) {
        qCWarning(lcPaste).noquote() << "Paste refused: the style template is no local file:" << url.toString();
        return false;
    }
    const QString package = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // The tests run from left to right: resources are copied only once the path is known to be a
    // folder, and copyPackageResources() itself checks that the folder is one of the application's
    // own.
    if (package.isEmpty() || !QFileInfo(package).isDir() || !copyPackageResources({package}))
        return false;
    // The archive's own reader bounds and checks what it reads.
    QFile file(QDir(package).filePath(GX3Document::archiveFileName));
    const bool opened = QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
    const Result<QVariantMap> archive = opened ? GX3Document::parseArchive(DeviceReading::readAtMost(file, GX3Document::kMaxArchiveBytes))
                                               : Result<QVariantMap>::failure(QStringLiteral("no \"doc.thread\""));
    if (!archive) {
        qCWarning(lcPaste).noquote() << "Paste: the style template cannot be read:" << archive.error();
        return false;
    }
    std::vector<std::shared_ptr<GX3Layer>> layers;
    QList<GX3Layer*> pointers;
    for (const QVariant& element : archive->value(GX3Document::key_layers).toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap dictionary = element.toMap();
        auto layer = std::make_shared<GX3Layer>();
        // A layer that states no version is read as 527, the value layerData() uses for a list.
        if (!layer->deserialize(dictionary, dictionary.value(GX3Layer::key_layerVersion, 527.0).toDouble()))
            continue;
        layer->generateIdentifier();
        pointers.append(layer.get());
        layers.push_back(std::move(layer));
    }
    if (layers.empty())
        return false;
    // The bounds' width and height are divisors below, so layers without any extent end here.
    const QRectF bounds = GX3Document::totalBoundsForLayers(pointers, 0.0);
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    const QRectF fit = GXToolBox::rectWithEqualAreasTo(QRectF(QPointF(0, 0), m_document.size() * 0.5),
                                                       bounds.width() / bounds.height());
    const double scale = std::min(fit.width() / bounds.width(), fit.height() / bounds.height());
    IndexSet selection;
    for (size_t i = 0; i < layers.size(); ++i) {
        GX3Layer* layer = layers[i].get();
        // Only the last suffix is cut, so a package called Neon.v2.style would title the first
        // layer Neon.v2. The other layers keep their titles.
        if (i == 0)
            layer->setTitle(QFileInfo(package).completeBaseName());
        const QRectF frame = layer->bounds();
        // Moves the centre of the bounds to the origin, scales, then shifts to the location. For
        // bounds of 400 by 200, a scale of 0.5 and a location of 500, 300, a layer in the top left
        // corner goes to 400, 250, and the whole 200 by 100 drawing is centred on the location.
        const QPointF origin = ((frame.topLeft() - bounds.topLeft()) - QPointF(bounds.width() / 2, bounds.height() / 2)) * scale + m_location;
        layer->setBoundsWithoutBinding(QRectF(origin, frame.size() * scale));
        layer->setTag(GX3Layer::kTagDefaultTextLayer);
        const qsizetype index = m_document.layerCount();
        m_document.insertLayerWithUndo(layers[i], index);
        selection.insert(index);
    }
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_view.setSelectedLayerIndexes(selection);
    return true;
}

Step Paster::styleUnit()
{
    if (!m_pasteboard.hasFormat(pb::StyleUnitPBoardType))
        return Step::next();
    // Claimed from here on: a style unit that does not read ends the chain with false instead of
    // leaving the rest of the pasteboard to later tests.
    m_recognised = true;
    QString error;
    const std::optional<QVariant> root = propertyListPayload(m_pasteboard, {pb::StyleUnitPBoardType}, &error);
    if (!root) {
        qCWarning(lcPaste).noquote() << "Failed to load StyleUnitPBoardType data:" << error;
        return Step::end(false);
    }
    if (root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcPaste).noquote() << "Failed to recognize StyleUnitPBoardType data" << root->typeName();
        return Step::end(false);
    }
    std::shared_ptr<GX3Layer> layer = GX3Document::layerWithStyleUnitDictionary(root->toMap(), &error);
    if (!layer) {
        qCWarning(lcPaste).noquote() << "Failed to load StyleUnitPBoardType data:" << error;
        return Step::end(false);
    }
    layer->setOriginPoint(QPointF(0, 0));
    // The drop location plays no part: the layer becomes a background and covers the whole
    // document.
    layer->setSize(m_document.size());
    layer->setTag(GX3Layer::kTagBackgroundLayer);
    // Not inserted yet, because the remaining tests still run. The index noted with it lies
    // directly above the topmost background.
    m_pending = std::move(layer);
    m_pendingIndex = indexAboveBackgrounds(m_document);
    openSectionNext(m_view, QStringLiteral("FILL"));
    return Step::next();
}

Step Paster::picturesAndFiles()
{
    const bool hasUrls = m_pasteboard.hasUrls();
    // A context alone is enough to get past this test, since its file list may be the only thing
    // that names a picture.
    if (!hasImageType(m_pasteboard) && !hasUrls && !m_context.present && !m_pasteboard.hasFormat(pb::ShapePBoardType))
        return Step::next();
    // Comes before the file list because a PDF file is also named by a URL. If no outline can be
    // made of it, the same file goes on to the steps below.
    if (const Step outline = urlOutline(); outline.ends)
        return outline;
    std::optional<QStringList> files = m_context.files;
    if (!files)
        files = pasteboardFiles(m_pasteboard);
    // files() ends the chain on each of its paths, so picture data and a shape number are looked
    // at only when no file is named. The this-> is needed because the local list hides the method.
    if (files && !files->isEmpty())
        return this->files(*files);
    const Step image = imageData();
    if (image.ends)
        return image;
    // Only prepares a pending layer, so the tests for text, colour and material templates still
    // follow.
    shape();
    return Step::next();
}

// A PDF file's drawing becomes a pen path of the default side's height,
// centred on the point.
Step Paster::urlOutline()
{
    const QString path = localPDFFile(m_pasteboard);
    if (path.isEmpty())
        return Step::next();
    const Result<BezierPath> outline = GXPdfParser::parser()->bezierFromPDFPath(path);
    if (!outline) {
        qCInfo(lcPaste).noquote() << "Paste: no outline in" << QFileInfo(path).fileName() << "-" << outline.error();
        return Step::next();
    }
    const QRectF bounds = outline->bounds();
    if (outline->isEmpty() || bounds.width() <= 0 || bounds.height() <= 0)
        return Step::next();
    m_recognised = true;
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3PenDataSource>(GXBezierPathArray::bezierPathArrayWithPath(*outline)));
    const QString name = QFileInfo(m_pasteboard.urls().first().toLocalFile()).completeBaseName();
    layer->setTitle(m_context.title.isEmpty()
                        ? StringAdditions::generateUniqueNameForCopyWithExistsNames(name, layerTitles(m_document))
                        : m_context.title);
    const double ratio = bounds.width() / bounds.height();
    const double side = m_context.side;
    // The height is the default side and the width follows the ratio: bounds of 300 by 200 and a
    // side of 180 give 270 by 180.
    const QSizeF size(ratio * side, side);
    const QSizeF unified = GXToolBox::unifiedSizeForRate(ratio);
    layer->setHeightMeter(unified.height() / 2, unified.width() / 2);
    layer->setBoundsWithoutBinding(QRectF(m_location - QPointF(size.width() / 2, size.height() / 2), size));
    const qsizetype index = m_document.layerCount();
    m_document.insertLayerWithUndo(layer, index);
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_view.setCurrentLayerIndex(index);
    return Step::end(true);
}

Step Paster::files(const QStringList& files)
{
    m_recognised = true;
    // A list from the context was counted in readContext(), but one from the pasteboard's URLs is
    // first counted here.
    if (files.size() > GXView::kMaxPasteItems) {
        qCWarning(lcPaste) << "Paste refused: more than" << GXView::kMaxPasteItems << "files";
        return Step::end(false);
    }
    const QString kind = m_context.originKind;
    const bool backgrounds = kind == QLatin1String("Backgrounds");
    const QString library = GXWorkspace::contentPath();
    GX3Layer* placeholder = m_view.placeholderLayer();
    bool filled = false;
    QList<std::shared_ptr<GX3Layer>> made;
    for (const QString& file : files) {
        const QString path = canonicalFile(file);
        if (path.isEmpty() || !StringAdditions::isImageFileType(path))
            continue;
        // Judged from the header, before the file is copied into the container or decoded.
        if (!GXView::isPictureFileSideAllowed(path))
            continue;
        // The stored reference: relative inside the content library, else a
        // copy in the container under a fresh name.
        QString stored;
        // The picture's path has its links resolved, so the library folder is resolved as well
        // before the two are compared; otherwise the relative path could climb out of the library
        // through parent steps.
        if (isInsideFolder(library, path))
            stored = QDir(QFileInfo(library).canonicalFilePath()).relativeFilePath(path);
        else
            stored = GXWorkspace::sandboxFile(path, GXWorkspace::tempFileGUIDForName(QFileInfo(path).fileName()));
        if (stored.isEmpty()) {
            qCWarning(lcPaste).noquote() << "Paste: the picture" << QFileInfo(path).fileName()
                                         << "cannot be copied into the container";
            continue;
        }
        // Loaded through the stored reference and not the original path, so a reference that does
        // not lead to a picture is noticed before a layer depends on it.
        const Image picture = GXWorkspace::loadImageByName(stored);
        if (picture.isNull())
            continue;
        // A placeholder takes the picture as its texture and no new layer is made. With several
        // files each one replaces the one before, so the last readable picture stays.
        if (placeholder && placeholder->styleUnit2D()) {
            m_document.setTextureImageDataRefForLayers(picture, stored, {placeholder});
            filled = true;
            continue;
        }
        std::shared_ptr<GX3Layer> layer;
        // For this kind the picture is the layer's own content; for the others it is the texture
        // of a rectangle.
        if (kind == QLatin1String("ImageSource")) {
            layer = std::make_shared<GX3Layer>();
            layer->init2D();
            layer->setDataSource(std::make_shared<GX3ImageDataSource>(stored));
        } else {
            layer = texturedRectangle(stored, picture, kTexturePlacementFill);
        }
        if (!layer)
            continue;
        layer->setTitle(m_context.title.isEmpty() ? QFileInfo(file).completeBaseName() : m_context.title);
        // The inspector section has to be requested before the layer becomes current further down.
        // A kind not listed here, ImageSource among them, gets neither a tag nor a section.
        if (backgrounds) {
            layer->setTag(GX3Layer::kTagBackgroundLayer);
            openSectionNext(m_view, QStringLiteral("FILL"));
        } else if (kind == QLatin1String("Light_effects")) {
            layer->setCompositeOperation(0);
            layer->setTag(GX3Layer::kTagScreenLayer);
            openSectionNext(m_view, QStringLiteral("MISC"));
        } else if (kind.isEmpty() || kind == QLatin1String("PlainImage")) {
            layer->setTag(GX3Layer::kTagConvertedPictureLayer);
            openSectionNext(m_view, QStringLiteral("EFFECTS"));
        }
        // A background takes the document's size whatever the picture's proportions. Other
        // pictures are only ever shrunk: 3000 by 2000 in a document of 1500 by 1500 is placed at
        // 1500 by 1000, centred on the location.
        if (backgrounds) {
            layer->setBoundsWithoutBinding(QRectF(QPointF(0, 0), m_document.size()));
        } else {
            const QSizeF size = fittedInto(picture.size(), m_document.size());
            layer->setBoundsWithoutBinding(QRectF(m_location - QPointF(size.width() / 2, size.height() / 2), size));
        }
        made.append(std::move(layer));
    }
    if (filled) {
        m_document.undoManager()->setActionName(localizedPaste("PASTE"));
        return Step::end(true);
    }
    if (made.isEmpty())
        return Step::end(false);
    // Taken once and used for each layer, so each new layer goes in beneath the one before it, and
    // the last file's layer becomes the current one.
    const qsizetype index = backgrounds ? indexAboveBackgrounds(m_document) : m_document.layerCount();
    for (const auto& layer : made)
        m_document.insertLayerWithUndo(layer, index);
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_view.setCurrentLayerIndex(index);
    return Step::end(true);
}

Step Paster::imageData()
{
    if (!Image::canInitWithPasteboard(m_pasteboard))
        return Step::next();
    m_recognised = true;
    // Reads only the header, so an oversized bitmap is turned away before imageWithPasteboard() is
    // asked for the picture.
    if (!isPasteboardPictureSideAllowed(m_pasteboard))
        return Step::end(false);
    const Result<Image> image = Image::imageWithPasteboard(m_pasteboard);
    if (!image || image->isNull() || image->size().isEmpty()) {
        qCWarning(lcPaste).noquote() << "Paste: the picture cannot be read:" << image.error();
        return Step::end(false);
    }
    m_view.pasteImage(*image, 1);
    return Step::end(true);
}

void Paster::shape()
{
    const std::optional<QVariant> root = propertyListPayload(m_pasteboard, {pb::ShapePBoardType});
    if (!root)
        return;
    bool ok = false;
    const qint64 type = root->toLongLong(&ok);
    // A string is refused although toLongLong() would convert one that holds digits. The range
    // also ensures that the cast to qint32 below loses nothing.
    if (!ok || root->typeId() == QMetaType::QString || type < 0 || type > 100'000)
        return;
    std::shared_ptr<GX3Layer> layer = newShapeLayer(qint32(type));
    if (!layer)
        return;
    m_recognised = true;
    const double side = m_context.side;
    const QSizeF content = m_context.contentSize;
    // The content gives the proportions and the default side the height: 300 by 150 makes a ratio
    // of 2, and a side of 180 then gives 360 by 180. Without a usable height the ratio is 1, and
    // an empty content becomes a square.
    const double ratio = content.height() > 0 ? content.width() / content.height() : 1.0;
    const QSizeF size(content.isEmpty() ? side : ratio * side, side);
    const QSizeF unified = GXToolBox::unifiedSizeForRate(ratio);
    layer->setSize(size);
    layer->setHeightMeter(unified.height() / 4, unified.width() / 4);
    layer->setOriginPoint(m_location - m_context.grabShift - QPointF(size.width() / 2, size.height() / 2));
    m_pending = std::move(layer);
    m_pendingIndex = m_document.layerCount();
}

Step Paster::text()
{
    if (!hasTextType(m_pasteboard))
        return Step::next();
    // Plain text is preferred. HTML is reduced to its text only when there is no plain form or
    // that form is empty.
    QString string = m_pasteboard.hasFormat(pb::StringType) ? m_pasteboard.text() : QString();
    if (string.isEmpty() && m_pasteboard.hasHtml())
        string = QTextDocumentFragment::fromHtml(m_pasteboard.html()).toPlainText();
    // size() counts UTF-16 units of two bytes each, so half the byte limit is the matching number
    // of units.
    if (string.size() > GXView::kMaxPastePayloadBytes / 2) {
        qCWarning(lcPaste) << "Paste refused: the text is larger than" << (GXView::kMaxPastePayloadBytes >> 20) << "MB";
        return Step::next();
    }
    // Trimming only decides whether there is anything to paste; the layer gets the string with its
    // outer spaces and line breaks.
    if (string.trimmed().isEmpty())
        return Step::next();
    m_recognised = true;
    const AttributedString attributed(string, GX3Layer::defaultStringAttributes());
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(attributed));
    const QSizeF size = GXToolBox::boundingRectForAttributedString(attributed).size();
    const QPointF centre = m_document.center();
    layer->setBoundsWithoutBinding(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
    const qsizetype index = m_document.layerCount();
    m_document.insertLayerWithUndo(layer, index);
    m_view.setCurrentLayerIndex(index);
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    return Step::end(true);
}

Step Paster::colour()
{
    if (!m_pasteboard.hasColor())
        return Step::next();
    m_recognised = true;
    const QColor colour = m_pasteboard.colorData().value<QColor>();
    GX3Layer* selected = m_view.selectedLayer();
    // A colour adds no layer but recolours the selection, so a 3D layer, or one without a 2D
    // style, leaves nothing to do and the drop ends with false.
    GX3StyleUnit2D* style = selected && !selected->is3D() ? selected->styleUnit2D() : nullptr;
    if (!colour.isValid() || !style)
        return Step::end(false);
    const QList<GX3Layer*> layers = m_view.selectedUnlockedLayers();
    // The fill of this one selected layer decides what is changed in all the selected unlocked
    // layers.
    switch (style->fillType()) {
    case GX3StyleUnit2D::FillColor:
    case GX3StyleUnit2D::FillGradient:
        // A plain fill and a gradient both take the colour through the gradient unit, so a
        // gradient is flattened: the fill becomes a plain colour, the gradient type 0, and then
        // the colour is set.
        m_document.setValueWithKeyPathForLayersArray(qint32(GX3StyleUnit2D::FillColor), QStringLiteral("styleUnit2D.fillType"), layers);
        m_document.setValueWithKeyPathForLayersArray(qint32(0), QStringLiteral("styleUnit2D.gradientUnit.type"), layers);
        m_document.setValueWithKeyPathForLayersArray(colour, QStringLiteral("styleUnit2D.gradientUnit.color"), layers);
        return Step::end(true);
    case GX3StyleUnit2D::FillTexture:
        m_document.setValueWithKeyPathForLayersArray(colour, QStringLiteral("styleUnit2D.textureUnit.keyColor"), layers);
        return Step::end(true);
    default:
        // Nothing to take the colour: the drop changed nothing.
        return Step::end(false);
    }
}

Step Paster::materialTemplate()
{
    if (!m_pasteboard.hasFormat(pb::MaterialTemplatePBoardType))
        return Step::next();
    m_recognised = true;
    const std::optional<QVariant> root = propertyListPayload(m_pasteboard, {pb::MaterialTemplatePBoardType});
    const QString given = root && root->typeId() == QMetaType::QString ? root->toString() : QString();
    // A payload that is missing or no string leaves this path empty, which is refused like a path
    // outside the application's folders.
    const QString path = QFileInfo(given).canonicalFilePath();
    // Templates are read only from the application's own folders.
    if (path.isEmpty() || !isOwnResource(path)) {
        qCWarning(lcPaste).noquote() << "Paste refused: the material template" << given
                                     << "is neither in the container nor in the content library";
        return Step::end(false);
    }
    // Read before the layer joins the document, so a template that does not
    // read leaves nothing behind.
    std::shared_ptr<GX3Layer> layer(GX3Layer::defaultLayer3D(true, m_document.size()));
    if (!layer || !GX3LayerArchive::loadFromFile(path, layer.get())) {
        qCWarning(lcPaste).noquote() << "Paste: the material template" << given << "cannot be read";
        return Step::end(false);
    }
    m_document.insertLayerWithUndo(layer, m_document.layerCount());
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_view.setCurrentLayerIndex(m_document.layerCount() - 1);
    // This is the last test in the chain, so the paste's answer comes from m_recognised, which is
    // already true here.
    return Step::next();
}

// Runs on both ways out of the chain in pastePasteboard(), so a layer prepared by styleUnit() goes
// in even if a later test ended the chain, with either answer.
bool Paster::insertPending()
{
    if (!m_pending)
        return false;
    if (!m_context.title.isEmpty())
        m_pending->setTitle(m_context.title);
    const IndexSet selection = m_view.selectedLayerIndexes();
    // A selection that starts at the insertion index is dropped first, because after the insert
    // that index stands for the new layer.
    if (!selection.empty() && *selection.begin() == m_pendingIndex)
        m_view.setSelectedLayerIndexes(IndexSet());
    m_document.insertLayerWithUndo(m_pending, m_pendingIndex);
    m_document.undoManager()->setActionName(localizedPaste("PASTE"));
    m_view.setCurrentLayerIndex(m_pendingIndex);
    return true;
}

} // namespace

QString GXView::boundedPDFFile(const QString& file)
{
    const QString path = canonicalFile(file);
    if (path.isEmpty() || QFileInfo(path).size() > kMaxPastePayloadBytes)
        return QString();
    // 1032 bytes are read below, so the five-byte mark is found whole even if it starts right
    // after 1024 bytes of other data.
    QFile pdf(path);
    if (!pdf.open(QIODevice::ReadOnly))
        return QString();
    // A PDF's header may follow up to 1024 bytes of other data.
    return pdf.read(1024 + 8).contains("%PDF-") ? path : QString();
}

bool GXView::isPictureFileSideAllowed(const QString& path)
{
    QImageReader reader(path);
    return isPictureSideAllowed(reader, QFileInfo(path).fileName());
}

QPointF GXView::layerInsertPoint() const
{
    // A point that was set explicitly wins over the document's centre; without a document the
    // origin is returned.
    if (m_layerInsertPoint)
        return *m_layerInsertPoint;
    return m_document ? m_document->center() : QPointF();
}

void GXView::paste()
{
    // The clipboard has no drop point, so the middle of the visible area takes its place.
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
        pastePasteboard(*data, viewingCenter());
}

bool GXView::pastePasteboard(const QMimeData& pasteboard, const QPointF& location)
{
    if (!m_document)
        return false;
    const std::optional<PasteContext> context = readContext(pasteboard, *m_document);
    if (!context)
        return false;
    GXUndoManager* undo = m_document->undoManager();
    // Opened only after the context was accepted. From here on each return has to go through
    // finish(), or the undo group would stay open.
    undo->beginUndoGrouping();
    Paster paster(*this, pasteboard, location, *context);
    const auto finish = [&](bool result) {
        undo->endUndoGrouping();
        resetCursorRects(location);
        updateServiceLayer();
        return result;
    };
    // The order is a ranking. Layer data comes before text, so a pasteboard that carries both
    // gives the layers and not a text layer as well. Reordering the tests changes which form of
    // the same content is used.
    for (Step (Paster::*test)() : {&Paster::documentData, &Paster::layerData, &Paster::styleTemplateStep, &Paster::styleUnit,
                                   &Paster::picturesAndFiles, &Paster::text, &Paster::colour,
                                   &Paster::materialTemplate}) {
        const Step step = (paster.*test)();
        if (step.ends) {
            // A test that ended with false still counts as a successful paste when a pending layer
            // goes in here.
            const bool inserted = paster.insertPending();
            return finish(step.result || inserted);
        }
    }
    const bool inserted = paster.insertPending();
    // Covers the tests that add something without ending the chain, such as the style and material
    // templates.
    return finish(inserted || paster.recognised());
}

void GXView::pasteImage(const Image& image, qint32 texturePlacement)
{
    if (!m_document || image.isNull())
        return;
    GXWorkspace::PrefetchedImage prefetched;
    prefetched.name = image.name();
    prefetched.bitmap = image.toQImage();
    // The picture has to become a file before the layer is built, because the texture's reference
    // is just the name of that file.
    const QString file = GXWorkspace::prefetchImage(prefetched);
    if (file.isEmpty()) {
        qCWarning(lcPaste) << "Paste: the picture cannot be written into the container";
        return;
    }
    const QString reference = QFileInfo(file).fileName();
    std::shared_ptr<GX3Layer> layer = texturedRectangle(reference, image, texturePlacement);
    if (!layer)
        return;
    layer->setTag(GX3Layer::kTagConvertedPictureLayer);
    layer->styleUnit2D()->textureUnit()->setTextureScale(0.0);
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(255, 255, 255, 0));
    layer->setSize(fittedInto(image.size(), m_document->size()));
    const IndexSet selection = selectedLayerIndexes();
    // Directly above the topmost selected layer: with 1 and 3 selected the index is 4. Without a
    // selection the picture goes on top.
    const qsizetype index = selection.empty() ? m_document->layerCount() : *selection.rbegin() + 1;
    // Before the selection changes, so the inspector opens there at once.
    openSectionNext(*this, QStringLiteral("EFFECTS"));
    m_document->insertLayerWithUndo(layer, index);
    m_document->undoManager()->setActionName(localizedPaste("PASTE"));
    selectLayerAtIndex(index);
    m_document->validateViewAndControlsWithUndo();
}

// Judges by the types and file names on offer and parses no payload, since it is asked again for
// each drag move. The answer is copy or ignore and never move, so a drag source is not told to
// remove its own data.
Qt::DropAction GXView::dragOperation(const QMimeData& pasteboard, Qt::DropActions allowed)
{
    const bool any = allowed != Qt::IgnoreAction;
    const Qt::DropAction copy = any ? Qt::CopyAction : Qt::IgnoreAction;
    if (pasteboard.hasColor())
        return copy;
    // Named local files settle the answer: without an image file among them the drag is turned
    // down, even if text is offered too. One image file is enough, because files() skips the
    // others.
    if (const std::optional<QStringList> files = pasteboardFiles(pasteboard); files && !files->isEmpty()) {
        const bool anyImage = std::any_of(files->cbegin(), files->cend(),
                                          [](const QString& file) { return StringAdditions::isImageFileType(file); });
        return anyImage ? copy : Qt::IgnoreAction;
    }
    if (hasImageType(pasteboard))
        return copy;
    for (const QString& type : {pb::ContextFilenamesPBoardType, pb::ShapePBoardType, pb::StyleTemplateURLPBoardType,
                                pb::MaterialTemplatePBoardType, pb::StyleUnitPBoardType}) {
        if (pasteboard.hasFormat(type))
            return copy;
    }
    if (pasteboard.hasUrls() || hasTextType(pasteboard))
        return copy;
    return Qt::IgnoreAction;
}

void GXView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events only after the enter event was accepted, so a drag ignored here does
    // not reach the placeholder search in dragMoveEvent().
    const Qt::DropAction action = dragOperation(*event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void GXView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData& data = *event->mimeData();
    GX3Layer* placeholder = nullptr;
    if (m_document && (hasImageType(data) || data.hasUrls() || data.hasFormat(pb::ContextFilenamesPBoardType))) {
        const qsizetype index = pickLayer(documentPointForWidgetPoint(event->position()));
        GX3Layer* picked = index >= 0 ? m_document->layerAtIndex(index) : nullptr;
        if (picked && picked->tag() == GX3Layer::kTagPlaceholderLayer)
            placeholder = picked;
    }
    // Move events arrive in quick succession, so the service layer is updated only when the
    // placeholder under the pointer changes.
    if (placeholder != m_placeholderLayer) {
        m_placeholderLayer = placeholder;
        updateServiceLayer();
    }
    const Qt::DropAction action = dragOperation(data, event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void GXView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_placeholderLayer = nullptr;
    updateServiceLayer();
    event->accept();
}

void GXView::dropEvent(QDropEvent* event)
{
    bool done = false;
    if (event->possibleActions() != Qt::IgnoreAction)
        done = pastePasteboard(*event->mimeData(), documentPointForWidgetPoint(event->position()));
    // Cleared only after pastePasteboard() has returned, so the paste runs with the placeholder
    // that the last move found.
    m_placeholderLayer = nullptr;
    updateServiceLayer();
    if (done) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Gives code outside this file the same reader, with its size limit and its refusal of keyed
// archives, since propertyListPayload() is local to the file.
std::optional<QVariant> GXView::pastePropertyList(const QMimeData& pasteboard, const QStringList& types, QString* error)
{
    return propertyListPayload(pasteboard, types, error);
}

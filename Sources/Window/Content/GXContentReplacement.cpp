/*
 * Turns the user info of a replace-content notification into an Element and applies it to the
 * window's document as a template, a picture or style file, or a shape. replaceContent checks once
 * that the window has a document and an edit view; the routes it calls use both without asking
 * again. It also opens one undo group around the chosen route, so the layers a route inserts and
 * the values it sets form a single step. A route names that step only after it has made its
 * change. Layers made here belong to a shared pointer until the document takes them, and are then
 * handled through plain pointers.
 */
#include "Sources/Window/Content/GXContentReplacement.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcReplace, "glyphex.window.replace")

constexpr qint32 kRectangleShape = 41;
// Given only to layers made for a picture; an existing target keeps the placement it has.
constexpr qint32 kReplacementTexturePlacementFill = 3;
// Gradient units of style files are archived as the 2.0 documents wrote them.
constexpr double kStyleFileGradientVersion = 162.0;
// The insert point moves this far right and down after each template.
constexpr double kInsertPointStep = 20.0;

QString localized(const char* key)
{
    return StringAdditions::localizedString(QLatin1String(key));
}

// An empty folder or path counts as outside. Without a library folder a picture is therefore
// copied into the container, and without a data folder a template is treated as a built-in one.
bool isInsideReplacementFolder(const QString& folder, const QString& path)
{
    return !folder.isEmpty() && !path.isEmpty() && ApplicationFolders::isInside(folder, path);
}

QStringList replacementLayerTitles(const GX3Document& document)
{
    QStringList titles;
    for (const auto& layer : document.layers())
        titles.append(layer->title());
    return titles;
}

// The layer has no title or bounds of its own choosing yet and is in no document; callers set both
// before they insert it.
std::shared_ptr<GX3Layer> newRectangleLayer()
{
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(kRectangleShape)));
    return layer;
}

// Searches from the last layer down, so the result lies just above the topmost background: with a
// background at 0 and 1 and plain layers after them it is 2. Without any background it is 0, below
// everything.
qsizetype replacementIndexAboveBackgrounds(const GX3Document& document)
{
    for (qsizetype i = document.layerCount() - 1; i >= 0; --i) {
        if (document.layerAtIndex(i)->tag() == GX3Layer::kTagBackgroundLayer)
            return i + 1;
    }
    return 0;
}

} // namespace

GXContentReplacement::GXContentReplacement(GXWindowController* window)
    : QObject(window)
    , m_window(window)
{
}

std::optional<QRectF> GXContentReplacement::sameAreaFit(const QRectF& rect, double ratio)
{
    // The negated comparison also catches a ratio that is not a number, and isfinite catches one
    // divided by zero.
    if (!(ratio > 0) || !std::isfinite(ratio) || rect.width() <= 0 || rect.height() <= 0) {
        qCInfo(lcReplace) << "Content left as it is: no proportions to fit" << rect << "to";
        return std::nullopt;
    }
    return GXToolBox::rectWithEqualAreasTo(rect, ratio);
}

void GXContentReplacement::replaceContentDataNotification(const Notification& notification)
{
    replaceContent(notification.userInfo);
}

// Missing keys are allowed: each leaves its field empty or zero, and the routes read that as not
// given.
void GXContentReplacement::replaceContent(const QVariantMap& userInfo)
{
    GX3Document* document = m_window->document();
    if (!document || !m_window->editView())
        return;
    Element element;
    element.dataType = userInfo.value(key_dataType).toString();
    for (const QVariant& file : userInfo.value(key_filenames).toList())
        element.files.append(file.toString());
    if (!element.files.isEmpty()) {
        // The first file gives the element its name and is the one the routes open; only outlines
        // from PDF files look at the whole list.
        element.file = element.files.first();
        element.name = QFileInfo(element.file).completeBaseName();
    }
    // The size may arrive as text or as a size value; any other type leaves the dimensions unset.
    const QVariant dimensions = userInfo.value(key_contentDimensions);
    if (dimensions.typeId() == QMetaType::QString)
        element.dimensions = GeometryStrings::sizeFromString(dimensions.toString());
    else if (dimensions.typeId() == QMetaType::QSizeF || dimensions.typeId() == QMetaType::QSize)
        element.dimensions = dimensions.toSizeF();
    // Both sides must be positive and finite. Everything else is reset to an invalid size, so
    // later code can ask isEmpty() alone and divide width by height without further checks.
    if (!(element.dimensions.width() > 0 && element.dimensions.height() > 0)
        || !std::isfinite(element.dimensions.width()) || !std::isfinite(element.dimensions.height()))
        element.dimensions = QSizeF();
    // A missing shape type becomes 0, which sends replaceWithShape to the element's file.
    element.shapeType = qint32(userInfo.value(key_shapeType).toLongLong());

    GXUndoManager* undo = document->undoManager();
    // The routes have many early returns, but all of them come back to this method, so the group
    // opened here is closed for refused elements too.
    undo->beginUndoGrouping();
    if (element.dataType == QLatin1String("Template"))
        replaceWithTemplate(element);
    else if (element.dataType == QLatin1String("Background"))
        replaceWithPicture(element, GX3Layer::kTagBackgroundLayer);
    else if (element.dataType == QLatin1String("Light_effects"))
        replaceWithPicture(element, GX3Layer::kTagScreenLayer);
    else if (element.dataType == QLatin1String("PlainImage"))
        replaceWithPicture(element, GX3Layer::kTagConvertedPictureLayer);
    else if (element.dataType == QLatin1String("Shape"))
        replaceWithShape(element);
    else
        postSelectionDidChange();
    undo->endUndoGrouping();
}

// Needs the window's document, and is called while the undo group of replaceContent is still open,
// so that the name belongs to that group.
void GXContentReplacement::setNamedStep(const char* key)
{
    m_window->document()->undoManager()->setActionName(localized(key));
}

void GXContentReplacement::postSelectionDidChange()
{
    NotificationCenter::defaultCenter().post(GXLayersController::GXSelectionDidChange, m_window->editView());
}

// Only the proportions of the size count, not its scale: 400 x 300 and 4 x 3 both give a ratio of
// 1.333. An empty size means there is nothing to fit, and the layer keeps its frame.
void GXContentReplacement::fitWithUndo(GX3Layer* target, const QSizeF& proportions)
{
    if (!target || proportions.isEmpty())
        return;
    const std::optional<QRectF> frame = sameAreaFit(target->bounds(), proportions.width() / proportions.height());
    if (!frame)
        return;
    GX3Document* document = m_window->document();
    // The fitted frame can differ from the old one in origin as well as in size, so both are set,
    // each with undo.
    document->setOneValueWithKeyForTarget(frame->topLeft(), QStringLiteral("originPoint"), target);
    document->setOneValueWithKeyForTarget(frame->size(), QStringLiteral("size"), target);
}

// ---- Templates

void GXContentReplacement::replaceWithTemplate(const Element& element)
{
    GX3Document* document = m_window->document();
    GXView* view = m_window->editView();
    // Each way out of this method runs this, refused templates included, so the controls and the
    // selection's observers are brought up to date whatever happened.
    const auto finish = [this] {
        m_window->updateControls();
        postSelectionDidChange();
    };
    // The canonical path is empty when nothing exists there, and has links resolved, which the
    // folder test for the user's own templates relies on.
    const QString package = QFileInfo(element.file).canonicalFilePath();
    if (package.isEmpty() || !QFileInfo(package).isDir()) {
        qCWarning(lcReplace).noquote() << "Template refused:" << element.file << "is no package";
        return finish();
    }
    // Links inside the package that lead out of it are left out of the
    // wrapper, and its resources are copied only inside the document's
    // folder.
    Result<FileWrapper> wrapper = FileWrapper::fromPath(package);
    if (!wrapper) {
        qCWarning(lcReplace).noquote() << "Template cannot be read:" << wrapper.error();
        return finish();
    }
    // A failed copy is only logged; the template's layers still come in.
    if (const Status copied = document->loadDocumentResourcesFromFileWrapper(*wrapper); !copied)
        qCWarning(lcReplace).noquote() << "Template resources are not copied:" << copied.error();

    const FileWrapper* archiveFile = wrapper->fileWrapperNamed(GX3Document::archiveFileName);
    if (!archiveFile || !archiveFile->isRegularFile()) {
        qCInfo(lcReplace).noquote() << "Template without" << GX3Document::archiveFileName << ":" << element.file;
        return finish();
    }
    // The size is asked of the file itself, before its contents are read into memory.
    if (QFileInfo(archiveFile->sourcePath()).size() > GX3Document::kMaxArchiveBytes) {
        qCWarning(lcReplace).noquote() << "Template refused: its archive is larger than"
                                       << (GX3Document::kMaxArchiveBytes >> 20) << "MB";
        return finish();
    }
    const Result<QByteArray> bytes = archiveFile->regularFileContents();
    // A read error is passed on as a failed archive, so the single test below covers both reading
    // and parsing.
    const Result<QVariantMap> archive = bytes ? GX3Document::parseArchive(*bytes)
                                              : Result<QVariantMap>::failure(bytes.error());
    if (!archive) {
        qCWarning(lcReplace).noquote() << "Template cannot be read:" << archive.error();
        return finish();
    }
    // The archive's version is needed twice: to deserialize the layers and to tell how the groups
    // name their members.
    const double version = archive->value(GX3Document::key_version).toDouble();
    // The user's own templates keep their hidden layers; built-in ones drop them.
    const bool ownTemplate = isInsideReplacementFolder(GXWorkspace::getSandboxDataPath(), package);

    std::vector<std::shared_ptr<GX3Layer>> kept;
    QList<GX3Layer*> keptPointers;
    QHash<QString, QString> newIdentifiers;
    // Entries that are no dictionaries or do not deserialize are skipped one by one; the rest of
    // the template is still used.
    for (const QVariant& entry : archive->value(GX3Document::key_layers).toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        auto layer = std::make_shared<GX3Layer>();
        if (!layer->deserialize(entry.toMap(), version))
            continue;
        // The document may have a background of its own. Without the tag the template's one is an
        // ordinary layer, which a later background replacement does not pick as its target.
        if (layer->tag() == GX3Layer::kTagBackgroundLayer)
            layer->setTag(0);
        // This comes before the identifier is recorded, so the groups below lose the dropped
        // layers as well.
        if (!ownTemplate && !layer->isVisible())
            continue;
        // A template applied twice must not bring the same identifiers
        // twice: its groups would then gather layers of both.
        const QString oldIdentifier = layer->identifier();
        layer->generateIdentifier();
        newIdentifiers.insert(oldIdentifier, layer->identifier());
        // The plain pointer has to be taken before the move on the next line empties `layer`. Both
        // lists keep the same order, and `kept` holds the layers alive until the document has
        // them.
        keptPointers.append(layer.get());
        kept.push_back(std::move(layer));
    }

    // Groups are rewritten to the new identifiers, and members that were not kept fall out: a
    // group of A and B whose B was dropped becomes a group of the new A alone. A group left with
    // no members is not added.
    for (const QVariant& entry : archive->value(GX3Document::key_groupSelection).toList()) {
        QStringList group;
        if (version >= GX3Document::kGroupsByIdentifierVersion) {
            for (const QString& identifier : entry.toStringList()) {
                if (const auto found = newIdentifiers.constFind(identifier); found != newIdentifiers.cend())
                    group.append(*found);
            }
        } else {
            for (const QVariant& title : entry.toList()) {
                // Older archives list group members by title. The first kept layer with that title
                // is taken, so of two layers with equal titles the second is never found this way.
                const auto found = std::find_if(keptPointers.cbegin(), keptPointers.cend(),
                                                [&](const GX3Layer* layer) { return layer->title() == title.toString(); });
                if (found != keptPointers.cend())
                    group.append((*found)->identifier());
            }
        }
        if (!group.isEmpty())
            document->addGroupSelection(group);
    }

    // A template of which no layer was kept inserts nothing, leaves the insert point where it was
    // and gives the undo step no name.
    if (!kept.empty()) {
        const QSizeF size = document->size();
        const QPointF insertPoint = view->layerInsertPoint();
        // Measured before the loop below moves the layers, as each new origin is worked out from
        // this common extent.
        const QRectF extent = GX3Document::extentBoundsForLayers(keptPointers);
        double scale = 1.0;
        QSizeF fitSize = extent.size();
        // The template is fitted to the area of a box three quarters of the document each way. An
        // extent without height is stopped here and one without width by sameAreaFit; both keep a
        // scale of 1, so the divisions below never meet a zero.
        if (const std::optional<QRectF> fit = extent.height() > 0
                ? sameAreaFit(QRectF(0, 0, 0.75 * size.width(), 0.75 * size.height()), extent.width() / extent.height())
                : std::nullopt) {
            scale = std::min(fit->width() / extent.width(), fit->height() / extent.height());
            fitSize = fit->size();
        }
        IndexSet textLayers;
        for (const auto& layer : kept) {
            const QRectF bounds = layer->bounds();
            // Keeps the layers' arrangement while centring the whole on the insert point. With the
            // extent at (100, 100) and 200 x 100 large, scale 2 and insert point (500, 400), a
            // layer at (150, 120) moves to (100, 40) + (500, 400) - (200, 100) = (400, 340).
            const QPointF origin = (bounds.topLeft() - extent.topLeft()) * scale + insertPoint
                - QPointF(fitSize.width() / 2, fitSize.height() / 2);
            layer->setBoundsWithoutBinding(QRectF(origin, bounds.size() * scale));
            // Read anew for each layer: the count before an insertion is the index of the layer
            // about to be added, which keeps the template's own order.
            const qsizetype index = document->layerCount();
            document->insertLayerWithUndo(layer, index);
            const GX3DataSource* source = layer->dataSource();
            // Visible text layers end up selected together; a template without any leaves the
            // selection alone.
            if (source && source->sourceType() == GX3SourceTypeText && layer->isVisible())
                textLayers.insert(index);
        }
        if (!textLayers.empty())
            view->setSelectedLayerIndexes(textLayers);
        QPointF next(insertPoint.x() + kInsertPointStep, insertPoint.y() - kInsertPointStep);
        // y runs upwards, so moving down subtracts. Once the point leaves the bottom or the right
        // edge it starts again at the top left: from (500, 10) the step gives (520, -10), which
        // becomes (0, height).
        if (next.y() < 0 || next.x() > size.width())
            next = QPointF(0, size.height());
        view->setLayerInsertPoint(next);
        setNamedStep("REPLACE_TEMPLATE");
    }
    finish();
}

// ---- Backgrounds, light effects and plain pictures

bool GXContentReplacement::replaceWithStyleFile(const Element& element, GX3Layer*& target)
{
    GX3Document* document = m_window->document();
    GXView* view = m_window->editView();
    // False is returned only from here, before anything has changed. `target` goes both ways: when
    // it comes in null, the layer made below is handed back through it for the caller to go on
    // with.
    const Result<QVariantMap> dictionary = GX3Document::readStyleUnitFile(element.file);
    if (!dictionary) {
        qCWarning(lcReplace).noquote() << "Style file refused:" << dictionary.error();
        return false;
    }
    // The unit's own checked reader, before anything changes.
    const QString unitName = dictionary->value(GX3Unit::key_unitName).toString();
    // Stays null for an unknown unit name or a unit that does not deserialize. The layer is then
    // still made and tagged, but its fill is left as it is.
    std::unique_ptr<GX3Unit> unit;
    qint32 fillType = 0;
    if (unitName == GX3GradientUnit::unitName) {
        auto gradient = std::make_unique<GX3GradientUnit>();
        if (gradient->deserialize(*dictionary, kStyleFileGradientVersion))
            unit = std::move(gradient);
        fillType = GX3StyleUnit2D::FillGradient;
    } else if (unitName == GX3TextureUnit::unitName) {
        unit = GX3Unit::withDictionary<GX3TextureUnit>(*dictionary);
        fillType = GX3StyleUnit2D::FillTexture;
    }
    if (!unit)
        qCInfo(lcReplace).noquote() << "Style file without a known unit:" << element.name << unitName;

    if (!target) {
        std::shared_ptr<GX3Layer> layer = newRectangleLayer();
        layer->setTitle(element.name);
        layer->setBoundsWithoutBinding(QRectF(QPointF(0, 0), document->size()));
        // Placed directly above the existing backgrounds, so the layers that follow them stay in
        // front of it.
        document->insertLayerWithUndo(layer, replacementIndexAboveBackgrounds(*document));
        view->setSelectedLayerIndexes(IndexSet());
        view->setCurrentLayerIndex(document->indexOfLayer(layer.get()));
        target = layer.get();
    }
    // An existing background needs no change, and skipping it keeps an empty step out of the undo
    // group.
    if (target->tag() != GX3Layer::kTagBackgroundLayer)
        document->setOneValueWithKeyForTarget(qint64(GX3Layer::kTagBackgroundLayer), QStringLiteral("tag"), target);
    m_window->setInstantLayerInspectorViewIdentifier(QStringLiteral("FILL"), QStringLiteral("2D"));
    if (unit) {
        // The fill type and the unit go in together, so the layer never shows a fill type whose
        // unit was not read.
        document->setOneValueWithKeyPathForTarget(fillType, QStringLiteral("styleUnit2D.fillType"), target);
        document->setUnitForLayers(unit.get(), {target});
    }
    return true;
}

// A selected layer with the same tag is reused. A background also falls back to the first
// background layer in the document, since it should not gain a second one; light effects and plain
// pictures get a new layer instead.
void GXContentReplacement::replaceWithPicture(const Element& element, qint64 tag)
{
    GX3Document* document = m_window->document();
    GXView* view = m_window->editView();

    GX3Layer* target = nullptr;
    if (GX3Layer* selected = view->selectedLayer(); selected && selected->tag() == tag)
        target = selected;
    else if (tag == GX3Layer::kTagBackgroundLayer) {
        for (const auto& layer : document->layers()) {
            if (layer->tag() == GX3Layer::kTagBackgroundLayer) {
                target = layer.get();
                break;
            }
        }
    }
    if (target && document->indexOfLayer(target) >= 0)
        view->setCurrentLayerIndex(document->indexOfLayer(target));

    // Style files carry a fill instead of a picture, so they take none of the picture checks and
    // sizes of the other branch.
    if (QFileInfo(element.file).suffix().compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
        if (!replaceWithStyleFile(element, target))
            return postSelectionDidChange();
    } else {
        const QString library = GXWorkspace::contentPath();
        const QString path = QFileInfo(element.file).canonicalFilePath();
        // The canonical path is empty for a file that does not exist; the path tested here is also
        // the one compared with the library folder and copied.
        if (path.isEmpty() || !QFileInfo(path).isFile() || !GXView::isPictureFileSideAllowed(path)) {
            qCWarning(lcReplace).noquote() << "Picture refused:" << element.file << "is no readable picture file";
            return postSelectionDidChange();
        }
        QString reference;
        // Library pictures are referred to in place by their path below the library, such as
        // "Folder/a.png" for that file in it. All others are copied and referred to by the name
        // they got in the container.
        if (isInsideReplacementFolder(library, path))
            reference = QDir(QFileInfo(library).canonicalFilePath()).relativeFilePath(path);
        else
            reference = GXWorkspace::sandboxFile(path);
        if (reference.isEmpty()) {
            // Nothing may point at a picture the document does not have.
            qCWarning(lcReplace).noquote() << "The picture" << QFileInfo(path).fileName()
                                           << "cannot be copied into the container; nothing changed";
            return postSelectionDidChange();
        }
        const Image picture = GXWorkspace::loadImageByName(reference);
        // Dimensions sent with the element win over the picture's own size.
        QSizeF size = element.dimensions.isEmpty() ? QSizeF(picture.size()) : element.dimensions;
        if (size.isEmpty()) {
            qCWarning(lcReplace).noquote() << "The picture" << QFileInfo(path).fileName() << "cannot be read; nothing changed";
            return postSelectionDidChange();
        }
        const QSizeF documentSize = document->size();
        if (size.width() > documentSize.width() || size.height() > documentSize.height()) {
            // Larger pictures shrink to fit and smaller ones keep their size: 2000 x 1000 in a
            // document of 1000 x 1000 gives min(0.5, 1) = 0.5, so 1000 x 500.
            const float k = std::min(float(documentSize.width()) / float(size.width()),
                                     float(documentSize.height()) / float(size.height()));
            size *= k;
        }
        // A new layer takes the picture's size around the viewing centre. An existing one keeps
        // its place and extent as far as the new proportions allow, so swapping pictures does not
        // upset the arrangement.
        if (!target) {
            std::shared_ptr<GX3Layer> layer = newRectangleLayer();
            layer->setTitle(element.name);
            layer->setTag(tag);
            m_window->setInstantLayerInspectorViewIdentifier(QStringLiteral("EFFECTS"), QStringLiteral("2D"));
            layer->styleUnit2D()->textureUnit()->setType(kReplacementTexturePlacementFill);
            const QPointF centre = view->viewingCenter();
            layer->setBoundsWithoutBinding(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
            const qsizetype index = document->layerCount();
            document->insertLayerWithUndo(layer, index);
            view->setCurrentLayerIndex(index);
            target = layer.get();
        } else {
            fitWithUndo(target, size);
        }
        // Set after the insertion, on new and existing layers alike, so the picture itself always
        // goes through the document's setters.
        document->setValueWithKeyPathForLayer(qint32(GX3StyleUnit2D::FillTexture), QStringLiteral("styleUnit2D.fillType"), target);
        document->setValueWithKeyPathForLayer(reference, QStringLiteral("styleUnit2D.textureUnit.dataRef"), target);
    }
    // For a style file this is the only fit. A picture with given dimensions already has these
    // proportions, and without dimensions the call returns at once.
    fitWithUndo(target, element.dimensions);
    setNamedStep("REPLACE_LAYER_IMAGE");
    if (GXStyleController* style = m_window->styleController())
        style->updateControls();
    postSelectionDidChange();
}

// ---- Shapes

void GXContentReplacement::replaceWithShape(const Element& element)
{
    GX3Document* document = m_window->document();
    GXView* view = m_window->editView();
    QSizeF dimensions = element.dimensions;

    GX3Layer* target = view->selectedLayer();
    if (target) {
        const GX3DataSource* source = target->dataSource();
        const qint32 sourceType = source ? source->sourceType() : -1;
        // An untagged layer may be replaced whatever it holds, even nothing. The default text
        // layer may be replaced only once it holds a shape or a path, so its text is not lost. For
        // any other selection a new layer is made.
        const bool replaceable = target->tag() == 0
            || (target->tag() == GX3Layer::kTagDefaultTextLayer
                && (sourceType == GX3SourceTypeShape || sourceType == GX3SourceTypePath));
        if (!replaceable)
            target = nullptr;
    }

    std::shared_ptr<GX3DataSource> content;
    // A shape type wins over a file. If no shape exists for the type, the file is not tried
    // instead, because the block below asks for type 0, and the method ends without a change.
    if (element.shapeType != 0) {
        if (std::shared_ptr<GXShape> shape = GXShape::shapeWithType(element.shapeType))
            content = std::make_shared<GX3ShapeDataSource>(std::move(shape));
    } else if (element.file.isEmpty()) {
        // A basic shape without a type: nothing to make.
    } else if (target && target->is3D()) {
        // Only the folder directly around the file counts: ".../Stains/a.png" gives "Stains".
        const QString folder = QFileInfo(QFileInfo(element.file).absolutePath()).fileName();
        // Paint stains are flat pictures; a 3D layer has no use for them.
        if (folder == QLatin1String("Stains") || folder == QLatin1String("Watercolor"))
            return;
    }
    if (!content && element.shapeType == 0 && !element.file.isEmpty()) {
        if (QFileInfo(element.file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            std::optional<GXBezierPathArray> outline;
            // Counted before the first file is opened, so an overlong list costs no reading.
            if (element.files.size() > GXView::kMaxPasteItems) {
                qCWarning(lcReplace) << "Shape refused: more than" << GXView::kMaxPasteItems << "files";
                return postSelectionDidChange();
            }
            for (const QString& file : element.files) {
                const QString path = GXView::boundedPDFFile(file);
                if (path.isEmpty())
                    continue;
                const Result<BezierPath> read = GXPdfParser::parser()->bezierFromPDFPath(path);
                // Files that cannot be read or hold no outline are passed over; the content stays
                // empty only when none of them gives one.
                if (!read || read->isEmpty())
                    continue;
                outline = GXBezierPathArray::bezierPathArrayWithPath(*read);
            }
            if (outline) {
                // The frame should follow the drawn outline, so its bounds replace the dimensions
                // sent with the element. Those stay in use when no united path can be made.
                if (const std::optional<BezierPath> united = outline->unionPath())
                    dimensions = united->bounds().size();
                content = std::make_shared<GX3PenDataSource>(*outline);
            }
        } else {
            const QString path = QFileInfo(element.file).canonicalFilePath();
            QString stored;
            // A refused picture and a failed copy both leave `stored` empty and end in the same
            // warning.
            if (!path.isEmpty() && QFileInfo(path).isFile() && GXView::isPictureFileSideAllowed(path))
                stored = GXWorkspace::sandboxFile(path);
            if (stored.isEmpty())
                qCWarning(lcReplace).noquote() << "The picture" << QFileInfo(element.file).fileName()
                                               << "cannot be copied into the container; nothing changed";
            else
                content = std::make_shared<GX3ImageDataSource>(stored);
        }
    }
    // All the ways of making content meet here, before the document is touched, so a failure above
    // leaves no empty layer behind.
    if (!content)
        return postSelectionDidChange();

    if (!target) {
        std::shared_ptr<GX3Layer> layer = std::make_shared<GX3Layer>();
        layer->init2D();
        // Only content from a file has a name to give; it is made unique among the titles already
        // in the document.
        if (!element.file.isEmpty())
            layer->setTitle(StringAdditions::generateUniqueNameForCopyWithExistsNames(element.name, replacementLayerTitles(*document)));
        const QSizeF size = document->size();
        // The starting frame is a square of three tenths of the document's shorter side, 240 in a
        // document of 1000 x 800. It gets its proportions further down.
        const double side = 0.3 * std::min(size.width(), size.height());
        layer->setBoundsWithoutBinding(QRectF(view->viewingCenter() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        const qsizetype index = document->layerCount();
        document->insertLayerWithUndo(layer, index);
        view->setCurrentLayerIndex(index);
        target = layer.get();
    }
    document->setDataSourceForLayer(content, target);

    // Without usable dimensions the ratio stays 1 and no frame is set, so the layer keeps the
    // bounds it has.
    double ratio = 1.0;
    std::optional<QRectF> frame;
    if (dimensions.width() > 0 && dimensions.height() > 0) {
        ratio = dimensions.width() / dimensions.height();
        // Worked out from the bounds as they are before setHeightMeter is called, and applied
        // after it.
        frame = sameAreaFit(target->bounds(), ratio);
    }
    const QSizeF unified = GXToolBox::unifiedSizeForRate(ratio);
    target->setHeightMeter(unified.height() * 0.25, unified.width() * 0.25);
    if (frame) {
        // The frame is the target's alone, whatever else is selected.
        document->setOneValueWithKeyForTarget(frame->topLeft(), QStringLiteral("originPoint"), target);
        document->setOneValueWithKeyForTarget(frame->size(), QStringLiteral("size"), target);
    }
    setNamedStep("REPLACE_LAYER_SHAPE");
    postSelectionDidChange();
}

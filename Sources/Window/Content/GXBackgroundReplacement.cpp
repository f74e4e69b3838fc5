/*
 * Chooses a layer for a picture, selects it, then has the workspace bring the file into the
 * container and load it by its stored name. Only a picture that loads goes further: into the fill
 * of the chosen layer and of each member of its group, or into a new rectangle layer when no
 * target was found. Existing layers are changed through the document's undoable setters, while a
 * new layer is finished first and inserted in one step. The layers hold the stored name, not the
 * path the caller gave.
 */
#include "Sources/Window/Content/GXBackgroundReplacement.h"

#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRepresentation.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3PostEffectList.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXPropertyDict.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBackgroundReplacement, "glyphex.window.background")

namespace {

const QString kFillType = QStringLiteral("styleUnit2D.fillType");
const QString kTextureType = QStringLiteral("styleUnit2D.textureUnit.type");
const QString kTextureScale = QStringLiteral("styleUnit2D.textureUnit.textureScale");
const QString kTextureDataRef = QStringLiteral("styleUnit2D.textureUnit.dataRef");
const QString kColorizeTextureDataRef = QStringLiteral("styleUnit2D.pictureSprayUnit.colorizeTextureDataRef");
const QString kDistrMapDataRef = QStringLiteral("styleUnit2D.pictureSprayUnit.distrMapDataRef");
// Bound by reference, so the string is read only when followPicture uses it and not while this
// file's statics are being built.
const QString& kPostEffectId = GX3PostEffectList::key_postEffectId;
// The one value of useCustomDistrMap for which applyPicture touches the distribution map; any
// other value leaves the map as it is.
constexpr qint32 kCustomDistributionMap = 2;

// The picture's pixel size from its first representation, its size in
// points when that has none.
QSizeF pictureSize(const Image& picture)
{
    const auto& representations = picture.representations();
    if (!representations.empty() && representations.front()) {
        const QSize pixels = representations.front()->pixelSize();
        // A representation without a positive width and height falls through to the size in
        // points.
        if (pixels.width() > 0 && pixels.height() > 0)
            return QSizeF(pixels);
    }
    return picture.size();
}

// Post effects whose texture is `oldName` take `newName`, with undo.
void followPicture(GX3Document& document, GX3Layer& layer, const QString& oldName, const QString& newName)
{
    GX3DataProvider2D* provider = layer.dataProvider2D();
    // An empty old name must stop here: it would equal the missing texture name of effects that
    // use no picture, and they would all receive the new one.
    if (!provider || oldName.isEmpty())
        return;
    const GX3PostEffectList& list = provider->postEffectListObject();
    for (const QVariant& entry : provider->postEffects()) {
        GXPropertyDict* parameters = list.parametersForPostEffect(entry.toMap().value(kPostEffectId).toString());
        if (parameters && parameters->value(GXPropertyDict::key_inputTextureDataRef).toString() == oldName)
            document.setOneValueWithKeyForTarget(newName, GXPropertyDict::key_inputTextureDataRef, parameters);
    }
}

} // namespace

GXBackgroundReplacement::GXBackgroundReplacement(GX3Document& document, GXView& view)
    : m_document(document), m_view(view)
{
}

QSizeF GXBackgroundReplacement::fittedPictureSize(const QSizeF& picture, const QSizeF& document)
{
    if (picture.width() <= document.width() && picture.height() <= document.height())
        return picture;
    // A flat picture can still get here, for instance 0 wide but taller than the document, and the
    // division below needs both sides positive.
    if (picture.width() <= 0 || picture.height() <= 0)
        return picture;
    // The tighter side decides: a 4000 x 3000 picture in a 1000 x 1000 document gives min(0.25,
    // 0.333) = 0.25, so 1000 x 750.
    const float k = std::min(float(document.width()) / float(picture.width()),
                             float(document.height()) / float(picture.height()));
    return QSizeF(double(float(picture.width()) * k), double(float(picture.height()) * k));
}

// Without `replace` only the canvas's placeholder counts, even when it is null. With it the order
// is the selected placeholder, the first background layer, then the canvas's placeholder. Null
// tells replaceBackground to make a new layer.
GX3Layer* GXBackgroundReplacement::targetLayer(bool replace) const
{
    GX3Layer* target = m_view.placeholderLayer();
    if (!replace)
        return target;
    GX3Layer* selected = m_view.selectedLayer();
    if (selected && selected->tag() == GX3Layer::kTagPlaceholderLayer)
        return selected;
    for (const auto& layer : m_document.layers())
        if (layer && layer->tag() == GX3Layer::kTagBackgroundLayer)
            return layer.get();
    return target;
}

bool GXBackgroundReplacement::replaceBackground(bool replace, const QString& path)
{
    GX3Layer* target = targetLayer(replace);
    if (target) {
        const qsizetype index = m_document.indexOfLayer(target);
        // The selection moves before the file is tried, so it stays on the target even when the
        // picture is then refused.
        if (index >= 0)
            m_view.selectLayerAtIndex(index);
    }

    const QString name = GXWorkspace::sandboxFile(path);
    if (name.isEmpty()) {
        qCWarning(lcBackgroundReplacement).noquote()
            << "Background:" << QFileInfo(path).fileName() << "cannot be copied into the container";
        return false;
    }
    const Image picture = GXWorkspace::loadImageByName(name);
    if (picture.isNull()) {
        qCWarning(lcBackgroundReplacement).noquote() << "Background:" << name << "does not read as a picture";
        return false;
    }

    if (!target) {
        // Only a new layer takes its size from the picture; an existing target keeps its bounds.
        const QSizeF size = fittedPictureSize(pictureSize(picture), m_document.size());
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setTitle(QFileInfo(path).completeBaseName());
        if (replace)
            layer->setTag(GX3Layer::kTagBackgroundLayer);
        if (GX3StyleUnit2D* style = layer->styleUnit2D()) {
            style->setFillType(GX3StyleUnit2D::FillTexture);
            style->textureUnit()->setType(kTexturePlacementFit);
            style->textureUnit()->setTextureScale(0.0);
            style->textureUnit()->setDataRef(name);
        }
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(kRectangleShapeType)));
        // Horizontally the layer is centred on what the user is looking at, vertically on the
        // document: a height of 750 in a document of 1000 gives y = 125.
        const double x = m_view.viewingCenter().x() - size.width() * 0.5;
        const double y = (m_document.size().height() - size.height()) * 0.5;
        layer->setBoundsWithoutBinding(QRectF(QPointF(x, y), size));
        // The count before the insertion is the index the new layer gets, so the same number
        // selects it afterwards.
        const qsizetype index = m_document.layerCount();
        m_document.insertLayerWithUndo(layer, index);
        m_view.selectLayerAtIndex(index);
        // Made with the picture already in its fill: undoing the insertion
        // takes all of it back.
        return true;
    }

    // The target, or every layer of its group.
    QList<GX3Layer*> targets{target};
    if (const std::optional<QStringList> group = m_document.groupSelectionForLayer(*target)) {
        // The target already heads the list, so the contains check keeps it from being filled a
        // second time as a member of its own group.
        for (GX3Layer* member : m_document.layersWithIdentifiers(*group))
            if (member && !targets.contains(member))
                targets.append(member);
    }
    for (GX3Layer* layer : targets)
        applyPicture(m_document, *layer, name);
    return true;
}

void GXBackgroundReplacement::applyPicture(GX3Document& document, GX3Layer& layer, const QString& name)
{
    GX3StyleUnit2D* style = layer.styleUnit2D();
    if (!style) {
        qCWarning(lcBackgroundReplacement).noquote() << "Background: layer" << layer.title() << "has no 2D style";
        return;
    }
    const GX3PictureSprayUnit* spray = style->pictureSprayUnit();
    // A picture spray with neither map in use goes the other way and becomes a plain texture fill,
    // which also changes its fill type.
    const bool sprayMaps = spray && style->fillType() == GX3StyleUnit2D::FillPictureSpray
                           && (spray->useColorizeTexture() || spray->useCustomDistrMap() == kCustomDistributionMap);
    if (sprayMaps) {
        QString replaced;
        bool haveReplaced = false;
        if (spray->useColorizeTexture()) {
            // The old name is copied before the setter below overwrites it; followPicture needs it
            // to find the effects that shared the picture.
            replaced = spray->colorizeTextureDataRef();
            haveReplaced = true;
            document.setOneValueWithKeyPathForTarget(name, kColorizeTextureDataRef, &layer);
        }
        if (spray->useCustomDistrMap() == kCustomDistributionMap) {
            const QString map = spray->distrMapDataRef();
            // The map changes together with the colourise texture only when both showed the same
            // picture. With texture "a" and map "b" only the texture and the effects using "a"
            // change; with "a" in both, both change. When the colourise texture is not in use, the
            // map is replaced whatever it held.
            if (!haveReplaced || replaced == map) {
                document.setOneValueWithKeyPathForTarget(name, kDistrMapDataRef, &layer);
                replaced = map;
                haveReplaced = true;
            }
        }
        // Effects that used the same picture follow it, through the undoable
        // setter so that undo gives them their picture back too.
        if (haveReplaced)
            followPicture(document, layer, replaced, name);
        return;
    }
    document.setOneValueWithKeyPathForTarget(GX3StyleUnit2D::FillTexture, kFillType, &layer);
    // Fit placement and a zero scale are the same values replaceBackground gives a new layer, so
    // both ways leave the same texture settings.
    document.setOneValueWithKeyPathForTarget(kTexturePlacementFit, kTextureType, &layer);
    document.setOneValueWithKeyPathForTarget(double(0.0f), kTextureScale, &layer);
    document.setOneValueWithKeyPathForTarget(name, kTextureDataRef, &layer);
}

// New layers of the add-layer menu and the picture command.
#include "Sources/Core3/Layer/GX3LayerAdding.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

namespace GX3LayerAdding {

namespace {

// The outline of a background: a rectangle that fills its frame.
constexpr qint32 kBackgroundShapeType = 41;
// The gradient unit's settings of a new background.
constexpr qint32 kBackgroundGradientType = 1;
// One level on the 0 to 1 scale for red, green and blue alike, so the colour is a dark grey, about
// 51 of 255.
constexpr double kBackgroundWhite = 0.2;

QStringList layerTitles(const GX3Document& document)
{
    QStringList titles;
    for (const auto& layer : document.layers())
        titles.append(layer->title());
    return titles;
}

// Writes the template twice. The first write goes through the key path and may fail, which is only
// logged; the second runs whenever the layer has a material unit, so a stale recent template
// cannot stop a new layer from getting its material.
void applyNewLayerMaterial(GX3Layer& layer)
{
    const QVariant recent = GXWorkspace::userDefaults().objectForKey(RecentMaterialTemplate);
    // The fallback joins to "Bump Mapping/default" and applies only when the key is absent; a
    // stored value is used as it is, even an empty one.
    const QString first = recent.isValid() ? recent.toString()
                                           : QDir(QStringLiteral("Bump Mapping")).filePath(QStringLiteral("default"));
    if (!KeyValue::setValueForKeyPath(&layer, QStringLiteral("styleUnit3D.materialUnit.materialTemplate"), first))
        qCWarning(lcDocument).noquote() << "New 3D layer: the recent material template cannot be set";
    // The new-layer template is loaded over whatever the first one gave.
    if (GX3StyleUnit3D* style = layer.styleUnit3D(); style && style->materialUnit())
        style->materialUnit()->setMaterialTemplate(QString::fromLatin1(newLayerMaterialTemplate));
}

} // namespace

// The number comes from the layer count, not from the highest number in use. With "Layer 1" to
// "Layer 3" and the first one deleted, the count gives "Layer 3" again, which is why the result
// still has to be checked against the existing titles.
QString newLayerTitle(const GX3Document& document)
{
    const QString numbered = QStringLiteral("%1 %2")
                                 .arg(StringAdditions::localizedString(QStringLiteral("Layer")))
                                 .arg(document.layerCount() + 1);
    // The lookup key is the whole title with its number; a title without a translation entry comes
    // back unchanged.
    const QString named = QCoreApplication::translate("LocalizableNames", numbered.toUtf8().constData());
    return StringAdditions::generateUniqueNameWithExistsNames(named, layerTitles(document));
}

// Only reads the document. The title counts the layers already there, so it must be made before
// the layer is added.
std::shared_ptr<GX3Layer> makeTextLayer(const GX3Document& document, bool is3D)
{
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(is3D, document.size());
    layer->setTitle(newLayerTitle(document));
    if (is3D)
        applyNewLayerMaterial(*layer);
    layer->setOriginPoint(document.insertionPointForLayer(*layer, 0));
    layer->setTag(GX3Layer::kTagDefaultTextLayer);
    return layer;
}

qsizetype addTextLayer(GX3Document& document, bool is3D)
{
    document.addLayerWithUndo(makeTextLayer(document, is3D));
    // Read after the adding, so the last index is the new layer's: three layers before, four
    // after, index 3.
    return document.layerCount() - 1;
}

// Needs only a size, no document, so the title is not checked for uniqueness and two backgrounds
// can share it.
std::shared_ptr<GX3Layer> makeBackgroundLayer(const QSizeF& documentSize)
{
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setTitle(StringAdditions::localizedString(QStringLiteral("Background")));
    layer->setOriginPoint(QPointF(0, 0));
    layer->setSize(documentSize);
    layer->setTag(GX3Layer::kTagBackgroundLayer);
    layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(kBackgroundShapeType)));
    if (GX3StyleUnit2D* style = layer->styleUnit2D()) {
        if (GX3GradientUnit* gradient = style->gradientUnit()) {
            gradient->setGradient(Gradient(Qt::black, Qt::white));
            gradient->setColor(QColor::fromRgbF(kBackgroundWhite, kBackgroundWhite, kBackgroundWhite, 1.0));
            gradient->setType(kBackgroundGradientType);
        }
        style->setIsFill(true);
        style->setFillType(GX3StyleUnit2D::FillGradient);
    }
    return layer;
}

qsizetype addBackgroundLayer(GX3Document& document)
{
    // Searched from the top: a new background goes over the topmost one.
    const qsizetype index = document.indexOfLayerWithTag(GX3Layer::kTagBackgroundLayer) + 1;
    // With the topmost background at 2 the new one goes in at 3; with none the search gives -1 and
    // the index is 0.
    document.insertLayerWithUndo(makeBackgroundLayer(document.size()), index);
    return index;
}

Result<qsizetype> addPictureLayer(GX3Document& document, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Judged by the path alone and tested first, so a file of another kind is never copied.
    if (!StringAdditions::hasImageExtention(path))
        return Result<qsizetype>::failure(QStringLiteral("\"%1\" is no picture file").arg(name));
    // From here on the stored path is used, so the layer does not depend on the user's original
    // file.
    const QString stored = GXWorkspace::sandboxFile(path);
    if (stored.isEmpty())
        return Result<qsizetype>::failure(QStringLiteral("\"%1\" cannot be copied into the container").arg(name));
    auto source = std::make_shared<GX3ImageDataSource>(stored);
    // A layer without its picture would only be an empty frame.
    if (source->image().isNull())
        return Result<qsizetype>::failure(QStringLiteral("\"%1\" does not read as a picture").arg(name));

    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(source);
    const QSizeF size = document.size();
    // A document of 1000 by 800 gives insets of 50 and 40, leaving a 900 by 720 rectangle that
    // starts at (50, 40).
    const double dx = size.width() / 20.0;
    const double dy = size.height() / 20.0;
    GX3LayerFitting::setBestImageBoundsForRect(*layer, QRectF(QPointF(0, 0), size).adjusted(dx, dy, -dx, -dy));
    // Taken before the insertion, when the count equals the index just above the top layer.
    const qsizetype index = document.layerCount();
    document.insertLayerWithUndo(layer, index);
    return index;
}

} // namespace GX3LayerAdding

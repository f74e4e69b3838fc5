// Edits of a layer that change what it shows and then move or resize its
// frame so that an anchor stays where it was: the text, the envelope factors,
// the 3D depth and thickness, the camera distance, the 3D view rotation and
// the size about the centre.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <OgreMath.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kTextKeyPath = QStringLiteral("textDataSource.text");
const QString kFactor1KeyPath3D = QStringLiteral("dataProvider3D.transformUnit.factor1");
const QString kFactor2KeyPath3D = QStringLiteral("dataProvider3D.transformUnit.factor2");
const QString kFactor1KeyPath2D = QStringLiteral("dataProvider2D.transformUnit.factor1");
const QString kCameraDistanceKey = QStringLiteral("cameraDistance");
const QString kOriginPointKey = QStringLiteral("originPoint");
const QString kBoundsKey = QStringLiteral("bounds");

// The platform's paragraph alignments, which the anchoring rules are stated in.
enum ParagraphAlignment : int { AlignLeft = 0, AlignRight = 1, AlignCenter = 2, AlignJustified = 3, AlignNatural = 4 };

// The alignment of the paragraph style at the first character; nothing for an
// empty text or one without a paragraph style there. The model keeps the
// style as a Qt::Alignment, no horizontal flag meaning natural alignment.
std::optional<int> firstParagraphAlignment(const AttributedString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QVariant style = text.attribute(GXEnvironment::paragraphStyleAttributeName, 0);
    Qt::Alignment alignment;
    if (style.metaType() == QMetaType::fromType<Qt::Alignment>())
        alignment = style.value<Qt::Alignment>();
    else if (style.metaType() == QMetaType::fromType<Qt::AlignmentFlag>())
        alignment = Qt::Alignment(style.value<Qt::AlignmentFlag>());
    else
        return std::nullopt;
    if (alignment & Qt::AlignHCenter)
        return AlignCenter;
    if (alignment & Qt::AlignRight)
        return AlignRight;
    if (alignment & Qt::AlignJustify)
        return AlignJustified;
    if (alignment & Qt::AlignLeft)
        return AlignLeft;
    return AlignNatural;
}

// The size of the bounds of the union of the content's outlines; the zero
// size when there is none.
QSizeF unionOutlineSize(GX3DataSource* source)
{
    if (!source)
        return QSizeF(0.0, 0.0);
    const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray();
    if (!outlines)
        return QSizeF(0.0, 0.0);
    const std::optional<BezierPath> path = outlines->unionPath();
    return path ? path->bounds().size() : QSizeF(0.0, 0.0);
}

bool isZeroSize(const QSizeF& size)
{
    return size.width() == 0.0 && size.height() == 0.0;
}

// What a 3D edit needs to remember to keep the object in place: the layer's
// rotation (turned back) and the two reference points of the object.
struct ObjectAnchor
{
    Ogre::Quaternion unrotation;
    Ogre::Vector3 center3D;
    Ogre::Vector3 center2D;
};

ObjectAnchor objectAnchor(const GX3Layer& layer)
{
    const float radians = float(-layer.angle()) * Ogre::Math::fDeg2Rad;
    return {Ogre::Quaternion(Ogre::Radian(radians), Ogre::Vector3::UNIT_Z), GX3LayerPlacement3D::center3D(layer), GX3LayerPlacement3D::center2D(layer)};
}

// The origin that puts the frame around the object's new box so that the
// object does not move on the document: the old frame centre moved by the
// shift of the box centre, turned through the layer's rotation. Nothing when
// the new box is not finite (no place to keep) or the numbers degenerate.
std::optional<QPointF> keptObjectOrigin(const GX3Layer& layer, const ObjectAnchor& anchor)
{
    const Ogre::AxisAlignedBox box = GX3LayerPlacement3D::center3DBounds(layer);
    if (!box.isFinite())
        return std::nullopt;
    const Ogre::Vector3 shift = (box.getMinimum() + box.getMaximum()) * 0.5f + anchor.center3D - anchor.center2D;
    const Ogre::Vector3 turned = anchor.unrotation * shift;
    const Ogre::Vector3 half = (box.getMaximum() - box.getMinimum()) * 0.5f;
    const float x = anchor.center2D.x + turned.x - half.x;
    const float y = anchor.center2D.y + turned.y - half.y;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(double(x), double(y));
}

} // namespace

// ---- Text -------------------------------------------------------------------------

AttributedString GX3Layer::textUpdateBound() const
{
    const auto* text = qobject_cast<const GX3TextDataSource*>(textDataSource());
    return text ? text->text() : AttributedString();
}

void GX3Layer::setTextUpdateBound(const AttributedString& text)
{
    if (!textDataSource())
        return;
    const std::optional<int> alignment = firstParagraphAlignment(text);

    if (d->is3D) {
        const float distance = cameraDistance();
        const QRectF frame = bounds();
        const ObjectAnchor anchor = objectAnchor(*this);
        KeyValue::setValueForKeyPath(this, kTextKeyPath, QVariant::fromValue(text));
        // Centred 3D text follows its object horizontally; its baseline stays.
        const std::optional<QPointF> origin =
            alignment == AlignCenter ? keptObjectOrigin(*this, anchor) : std::nullopt;
        // A new text changes the object's extent and with it the camera
        // distance the perspective is measured by: the old one comes back.
        KeyValue::setValueForKeyPath(this, kCameraDistanceKey, double(distance));
        if (origin)
            KeyValue::setValueForKeyPath(this, kOriginPointKey, QPointF(origin->x(), frame.y()));
        emit textUpdateBoundChanged();
        return;
    }

    const QRectF frame = bounds();
    const QSizeF oldOutline = unionOutlineSize(dataSource());
    KeyValue::setValueForKeyPath(this, kTextKeyPath, QVariant::fromValue(text));
    const QSizeF newOutline = unionOutlineSize(dataSource());

    // The frame scales with the outline. A side the outline lacks (a text of
    // dashes has almost no height, an empty one nothing) keeps its length.
    double sx = 1.0;
    double sy = 1.0;
    if (!isZeroSize(newOutline) && !isZeroSize(oldOutline)) {
        if (oldOutline.width() != 0.0)
            sx = newOutline.width() / oldOutline.width();
        if (oldOutline.height() != 0.0)
            sy = newOutline.height() / oldOutline.height();
    }
    const double height = sy * frame.height();
    double width = sx * frame.width();
    // A layer whose text was empty takes the new outline's proportions at its
    // height.
    if (isZeroSize(oldOutline) && !isZeroSize(newOutline) && newOutline.height() != 0.0)
        width = height / newOutline.height() * newOutline.width();

    const double centredY = frame.y() + frame.height() / 2 - height / 2;
    QPointF origin(frame.x() + frame.width() / 2 - width / 2, centredY);
    if (alignment == AlignLeft)
        origin = frame.topLeft();
    else if (alignment == AlignRight)
        origin = QPointF(frame.x() + frame.width() - width, centredY);
    KeyValue::setValueForKeyPath(this, kBoundsKey, QRectF(origin, QSizeF(width, height)));
    emit textUpdateBoundChanged();
}

// ---- Envelope factors -----------------------------------------------------------------

float GX3Layer::transformFactor1UpdateBound() const
{
    const GX3TransformUnit3D* unit = transformUnit3D();
    return unit ? float(unit->factor1()) : 0.0f;
}

float GX3Layer::transformFactor2UpdateBound() const
{
    const GX3TransformUnit3D* unit = transformUnit3D();
    return unit ? float(unit->factor2()) : 0.0f;
}

void GX3Layer::setTransformFactor1UpdateBound(float factor)
{
    // A factor that is no number would bend the object out of existence.
    if (!std::isfinite(factor) || !d->dataProvider3D)
        return;
    const ObjectAnchor anchor = objectAnchor(*this);
    KeyValue::setValueForKeyPath(this, kFactor1KeyPath3D, double(factor));
    if (const std::optional<QPointF> origin = keptObjectOrigin(*this, anchor))
        KeyValue::setValueForKeyPath(this, kOriginPointKey, *origin);
    emit transformFactor1UpdateBoundChanged();
}

void GX3Layer::setTransformFactor2UpdateBound(float factor)
{
    if (!std::isfinite(factor) || !d->dataProvider3D)
        return;
    const ObjectAnchor anchor = objectAnchor(*this);
    KeyValue::setValueForKeyPath(this, kFactor2KeyPath3D, double(factor));
    if (const std::optional<QPointF> origin = keptObjectOrigin(*this, anchor))
        KeyValue::setValueForKeyPath(this, kOriginPointKey, *origin);
    emit transformFactor2UpdateBoundChanged();
}

float GX3Layer::transformFactor1UpdateBound2D() const
{
    const GX3TransformUnit2D* unit = transformUnit2D();
    return unit ? float(unit->factor1()) : 0.0f;
}

void GX3Layer::setTransformFactor1UpdateBound2D(float factor)
{
    GX3TransformUnit2D* unit = transformUnit2D();
    if (!unit || !std::isfinite(factor))
        return;
    const qint32 type = unit->transformType();
    const double oldFactor = double(float(unit->factor1()));
    const int oldAnchor = GXTransformConverter::alignmentForTransformType(type, oldFactor);

    if (oldAnchor != 0) {
        // The frame the layer would have without the envelope's growth.
        const double oldGrowth = GXTransformConverter::envelopeGrowth(type, oldFactor);
        const double width = sizeWidth();
        const double height = sizeHeight();
        const double plainWidth = oldAnchor == 16 ? width / oldGrowth : width;
        const double plainHeight = oldAnchor == 16 ? height : height / oldGrowth;

        // Its lower-left corner, by the edge or line the old envelope kept.
        const QPointF origin = originPoint();
        QPointF corner = origin;
        switch (oldAnchor) {
        case 4:
            corner = QPointF(origin.x(), origin.y() + height - plainHeight);
            break;
        case 16:
            corner = QPointF(origin.x() + (width - plainWidth) / 2, origin.y());
            break;
        case 32:
            corner = QPointF(origin.x(), origin.y() + (height - plainHeight) / 2);
            break;
        default:
            break;
        }

        const int newAnchor = GXTransformConverter::alignmentForTransformType(type, double(factor));
        const double newGrowth = GXTransformConverter::envelopeGrowth(type, double(factor));
        const double newWidth = newAnchor == 16 ? newGrowth * plainWidth : width;
        const double newHeight = newAnchor == 16 ? height : newGrowth * plainHeight;

        QRectF frame = bounds();
        switch (newAnchor) {
        case 4: // the upper edge stays
            frame = QRectF(corner.x(), corner.y() - (newHeight - plainHeight), newWidth, newHeight);
            break;
        case 8: // the lower edge stays
            frame = QRectF(corner.x(), corner.y(), newWidth, newHeight);
            break;
        case 16: // the width grows about the vertical centre line
            frame = QRectF(corner.x() - (newWidth - plainWidth) / 2, corner.y(), newWidth, newHeight);
            break;
        case 32: // the height grows about the horizontal centre line
            frame = QRectF(corner.x(), corner.y() - (newHeight - plainHeight) / 2, newWidth, newHeight);
            break;
        default:
            break;
        }
        setBounds(frame);
    }
    unit->setFactor1(double(factor));
    emit transformFactor1UpdateBound2DChanged();
}

// ---- Depth and thickness ----------------------------------------------------------------

float GX3Layer::depth3DCentered() const
{
    return d->dataProvider3D ? float(d->dataProvider3D->depth()) : 0.0f;
}

void GX3Layer::setDepth3DCentered(float depth)
{
    if (!d->dataProvider3D || !std::isfinite(depth))
        return;
    const auto* text = qobject_cast<const GX3TextDataSource*>(textDataSource());
    const int alignment = text ? text->textAlignment() : -1;
    if (alignment == GX3TextDataSource::AlignmentCenter) {
        const QPointF center = centerPoint();
        d->dataProvider3D->setDepth(double(depth));
        setCenterPoint(center);
    } else if (alignment == GX3TextDataSource::AlignmentRight) {
        const QPointF origin = originPoint();
        const double width = size().width();
        d->dataProvider3D->setDepth(double(depth));
        const double newWidth = size().width();
        // An object without a finite extent has no right edge to keep.
        if (std::isfinite(width) && std::isfinite(newWidth))
            setOriginPoint(QPointF(origin.x() + width - newWidth, origin.y()));
    } else {
        d->dataProvider3D->setDepth(double(depth));
    }
    emit depth3DCenteredChanged();
}

float GX3Layer::thickness3DCentered() const
{
    return d->dataProvider3D ? float(d->dataProvider3D->thickness()) : 0.0f;
}

void GX3Layer::setThickness3DCentered(float thickness)
{
    if (!d->dataProvider3D || !std::isfinite(thickness))
        return;
    const QPointF center = centerPoint();
    d->dataProvider3D->setThickness(double(thickness));
    setCenterPoint(center);
    emit thickness3DCenteredChanged();
}

// ---- Camera -------------------------------------------------------------------------------

float GX3Layer::cameraDistance() const
{
    return d->styleUnit3D ? d->styleUnit3D->cameraDistance() : 0.0f;
}

void GX3Layer::setCameraDistance(float distance)
{
    if (!d->styleUnit3D || std::isnan(distance))
        return;
    // Closer than half a unit the camera would stand inside the object.
    const float clamped = std::max(0.5f, distance);
    const QSizeF size = this->size();
    d->styleUnit3D->setCameraDistance(clamped);
    // The perspective changes, the frame does not.
    setSize(size);
    emit cameraDistanceChanged();
}

QVariant GX3Layer::rotate3DState() const
{
    if (!d->styleUnit3D)
        return QVariant();
    const GX3CameraUnit3D* camera = d->styleUnit3D->cameraUnit();
    return ValueAdditions::valuewithPosition(camera->position(), camera->orientation());
}

void GX3Layer::setRotate3DState(const QVariant& state)
{
    if (!d->is3D || !d->styleUnit3D)
        return;
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    if (!ValueAdditions::getPosition(state, &position, &orientation))
        return;
    const ObjectAnchor anchor = objectAnchor(*this);
    GX3CameraUnit3D* camera = d->styleUnit3D->cameraUnit();
    camera->setPosition(position);
    camera->setOrientation(orientation);
    if (const std::optional<QPointF> origin = keptObjectOrigin(*this, anchor))
        setOriginPoint(*origin);
    emit rotate3DStateChanged();
}

// ---- Size ---------------------------------------------------------------------------------

void GX3Layer::setSizeCentered(const QSizeF& size)
{
    const QPointF center = centerPoint();
    setSize(size);
    setCenterPoint(center);
}

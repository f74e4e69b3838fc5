// Where a layer's 3D object goes in its scene, and whether a click hits it.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreQuaternion.h>

#include <cmath>

namespace {

// The 3D engine's view units: 768 points of view height span two units, so
// a document y is divided by 384 and a document x by 384 times the view's
// aspect ratio.
constexpr double kPointsPerViewUnit = 384.0;

Ogre::Matrix4 translation(double x, double y, double z)
{
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m.makeTrans(Ogre::Real(x), Ogre::Real(y), Ogre::Real(z));
    return m;
}

Ogre::Matrix4 scaling(double x, double y, double z)
{
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m[0][0] = Ogre::Real(x);
    m[1][1] = Ogre::Real(y);
    m[2][2] = Ogre::Real(z);
    return m;
}

// Document points to view units, and back. A view without a usable aspect
// ratio counts as square.
double usableAspect(double aspect)
{
    return std::isfinite(aspect) && aspect > 0.0 ? aspect : 1.0;
}

// A 3D scale that is not a finite number (an object matched to an
// infinite size) leaves the object at its own size.
double usableScale(double scale)
{
    return std::isfinite(scale) ? scale : 1.0;
}

bool isFinitePlacement(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The minimum and centre of a box as the placement reads them: those of any
// box that is not null (an infinite box keeps the corners it had). A null
// box, or corners that are not finite numbers, place the object by its own
// origin.
void placementCorners(const Ogre::AxisAlignedBox& box, Ogre::Vector3* minimum, Ogre::Vector3* centre)
{
    *minimum = Ogre::Vector3::ZERO;
    *centre = Ogre::Vector3::ZERO;
    if (box.isNull() || !isFinitePlacement(box.getMinimum()) || !isFinitePlacement(box.getMaximum()))
        return;
    *minimum = box.getMinimum();
    *centre = (box.getMinimum() + box.getMaximum()) * 0.5f;
}

// A finite rectangle with positive sides.
bool hasPlacementArea(const QRectF& r)
{
    return r.width() > 0.0 && r.height() > 0.0 && std::isfinite(r.x()) && std::isfinite(r.y())
           && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

Ogre::Matrix4 GX3LayerPlacement3D::layerTransform(const GX3Layer& layer, double aspect, float scale)
{
    ZNOgreLock::Locker engineLock;

    const double a = usableAspect(aspect);
    const double s = std::isfinite(scale) ? double(scale) : 1.0;
    const double k = usableScale(layer.d->size3DScale) * s;

    Ogre::Vector3 m;
    Ogre::Vector3 c;
    placementCorners(layer.d->styleUnit3D ? layer.d->styleUnit3D->objectBounds2D() : Ogre::AxisAlignedBox(), &m, &c);

    // Turned by the negated angle so that, like a 2D layer, a positive angle
    // turns the object clockwise on screen.
    const Ogre::Quaternion turn(Ogre::Degree(Ogre::Real(-layer.m_angle)), Ogre::Vector3::UNIT_Z);
    Ogre::Matrix3 rotation3;
    turn.ToRotationMatrix(rotation3);
    const Ogre::Matrix4 rotation(rotation3);
    const Ogre::Matrix4 mirror = scaling(layer.m_flipX ? -1.0 : 1.0, layer.m_flipY ? -1.0 : 1.0, 1.0);

    const double kcx = k * c.x;
    const double kcy = k * c.y;
    const double kcz = k * c.z;
    const Ogre::Matrix4 placed =
        translation(s * layer.d->originPoint.x() - k * m.x, s * layer.d->originPoint.y() - k * m.y, -k * m.z)
        * translation(kcx, kcy, kcz) * rotation * mirror * translation(-kcx, -kcy, -kcz) * scaling(k, k, 1.0);

    const Ogre::Matrix4 toView = scaling(1.0 / (kPointsPerViewUnit * a), 1.0 / kPointsPerViewUnit, 1.0);
    const Ogre::Matrix4 fromView = scaling(kPointsPerViewUnit * a, kPointsPerViewUnit, 1.0);
    return toView * placed * fromView;
}

Ogre::AxisAlignedBox GX3LayerPlacement3D::center3DBounds(const GX3Layer& layer)
{
    if (!layer.d->is3D)
        return Ogre::AxisAlignedBox();
    Ogre::AxisAlignedBox box = layer.d->styleUnit3D ? layer.d->styleUnit3D->objectBounds2D() : Ogre::AxisAlignedBox();
    if (box.isFinite()) {
        const double s = usableScale(layer.d->size3DScale);
        box.transform(scaling(layer.m_flipX ? -s : s, layer.m_flipY ? -s : s, 1.0));
    }
    return box;
}

Ogre::Vector3 GX3LayerPlacement3D::center3D(const GX3Layer& layer)
{
    if (!layer.d->is3D)
        return Ogre::Vector3::ZERO;
    Ogre::Vector3 minimum;
    Ogre::Vector3 centre;
    placementCorners(center3DBounds(layer), &minimum, &centre);
    return Ogre::Vector3(float(layer.d->originPoint.x()) - minimum.x, float(layer.d->originPoint.y()) - minimum.y, -minimum.z);
}

Ogre::Vector3 GX3LayerPlacement3D::center2D(const GX3Layer& layer)
{
    if (!layer.d->is3D)
        return Ogre::Vector3::ZERO;
    const Ogre::AxisAlignedBox box = center3DBounds(layer);
    Ogre::Vector3 half = Ogre::Vector3::ZERO;
    if (box.isInfinite())
        half = Ogre::Vector3(Ogre::Math::POS_INFINITY, Ogre::Math::POS_INFINITY, Ogre::Math::POS_INFINITY);
    else if (box.isFinite() && isFinitePlacement(box.getMinimum()) && isFinitePlacement(box.getMaximum()))
        half = (box.getMaximum() - box.getMinimum()) * 0.5f;
    return Ogre::Vector3(float(layer.d->originPoint.x()) + half.x, float(layer.d->originPoint.y()) + half.y, half.z);
}

Ogre::Matrix4 GX3LayerPlacement3D::pickTransform(const GX3Layer& layer, const QRectF& visibleRect)
{
    const double w = visibleRect.width();
    const double h = visibleRect.height();
    // A rectangle without area shows nothing: every point maps to the
    // centre, and nothing can be hit.
    if (!hasPlacementArea(visibleRect))
        return Ogre::Matrix4::ZERO;
    // Document points (in view units) to the rectangle's normalised device
    // coordinates, -1 to 1 across it.
    const Ogre::Matrix4 toDevice(Ogre::Real(768.0 / h), 0, 0, Ogre::Real(-(2.0 * visibleRect.x() / w + 1.0)),
                                 0, Ogre::Real(768.0 / h), 0, Ogre::Real(-(2.0 * visibleRect.y() / h + 1.0)),
                                 0, 0, 1, 0,
                                 0, 0, 0, 1);
    return toDevice * layerTransform(layer, w / h, 1.0f);
}

bool GX3LayerPlacement3D::pickLayer(const GX3Layer& layer, const QPointF& point, const QRectF& visibleRect)
{
    if (!layer.d->is3D || !layer.d->styleUnit3D || !hasPlacementArea(visibleRect) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    const double w = visibleRect.width();
    const double h = visibleRect.height();
    // The point within the rectangle from 0 to 1, y from the top.
    const QPointF normalised((point.x() - visibleRect.x()) / w, (visibleRect.y() + h - point.y()) / h);
    // The camera keeps the shape of the last picture it took, which may be
    // an export or a preview of another shape: the ray goes through the
    // camera as the canvas's render of this rectangle sets it up.
    if (GX3CameraUnit3D* camera = layer.d->styleUnit3D->cameraUnit())
        camera->setAspectRatio(w / h);
    return layer.d->styleUnit3D->pickPoint(normalised, pickTransform(layer, visibleRect));
}

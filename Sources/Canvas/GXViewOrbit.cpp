// The 3D layers' camera orbit and the Alt+wheel camera move.
#include "Sources/Canvas/GXViewOrbit.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Canvas/GXViewDragState.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <cmath>

namespace GXViewOrbit {

// Turns mouse input into camera positions for 3D layers. A drag step goes from widget points
// through each layer's own frame to orbit(), which swings the position and has lookingAtOrigin()
// rebuild the orientation from it; the result is written back through the document. What must
// outlive a step, such as the last pointer position and each layer's horizontal direction, sits in
// the drag state. The wheel handler bypasses orbit(): it slides the camera along its view axis,
// then places the layer's origin again.
Ogre::Quaternion lookingAtOrigin(const Ogre::Vector3& position)
{
    // A camera looks down its negative z axis, so z points from the origin to the camera. A zero
    // position has no direction; orbit() returns before passing one here.
    const Ogre::Vector3 z = position.normalisedCopy();
    // With the camera straight above or below, UNIT_Y would give a zero cross product and no x
    // axis.
    const Ogre::Vector3 up = std::abs(z.dotProduct(Ogre::Vector3::UNIT_Y)) >= 1 ? Ogre::Vector3::UNIT_Z
                                                                                 : Ogre::Vector3::UNIT_Y;
    const Ogre::Vector3 x = up.crossProduct(z).normalisedCopy();
    const Ogre::Vector3 y = z.crossProduct(x).normalisedCopy();
    return Ogre::Quaternion(x, y, z);
}

Camera orbit(const Camera& camera, double mx, double my, bool flipX, bool flipY, Ogre::Vector2* lastHorizontal)
{
    const Ogre::Quaternion& Q = camera.orientation;
    // A hundred points of drag make one radian: my = 50 pitches by -0.5, or by 0.5 when flipped.
    const Ogre::Radian pitch((flipY ? my : -my) / 100.0);
    const Ogre::Radian yaw((flipX ? mx : -mx) / 100.0);
    Ogre::Quaternion turn = Ogre::Quaternion(pitch, Q.xAxis()) * Ogre::Quaternion(yaw, Q.yAxis());
    turn.normalise();
    Ogre::Vector3 P = turn * camera.position;
    const double length = P.length();
    // Written as a negation so that a NaN length also returns the camera unchanged.
    if (!(length > 0))
        return camera;
    double rho = std::hypot(P.x, P.z);
    if (rho > 0 && lastHorizontal)
        *lastHorizontal = Ogre::Vector2(Ogre::Real(P.x / rho), Ogre::Real(P.z / rho));
    if (P.y != 0 && std::abs(rho / P.y) < 0.5) {
        // At the limit y is twice the horizontal part, so length² = 1.25 y²: a length of 10 gives
        // about 8.94 and 4.47. The sign of y keeps the camera above or below as it was.
        const double y = std::copysign(std::sqrt(length * length / 1.25), double(P.y));
        const double horizontal = std::abs(y) * 0.5;
        if (rho > 0) {
            P.x = Ogre::Real(P.x * horizontal / rho);
            P.z = Ogre::Real(P.z * horizontal / rho);
        } else {
            // Straight above the origin: the last direction the camera had.
            const Ogre::Vector2 direction = lastHorizontal ? *lastHorizontal : Ogre::Vector2(0, 1);
            P.x = Ogre::Real(direction.x * horizontal);
            P.z = Ogre::Real(direction.y * horizontal);
        }
        P.y = Ogre::Real(y);
    }
    // Only the position was turned; deriving the orientation from it keeps roll from building up
    // over many steps.
    return {P, lookingAtOrigin(P)};
}

} // namespace GXViewOrbit

void GXView::rotate3DStep(const QPointF& widgetPoint, Qt::KeyboardModifiers modifiers)
{
    GXViewDragState& drag = *m_drag;
    m_dragInfo[QStringLiteral("status")] = QStringLiteral("continue");
    double dx = widgetPoint.x() - drag.lastWidgetPoint.x();
    double dy = widgetPoint.y() - drag.lastWidgetPoint.y();
    drag.lastWidgetPoint = widgetPoint;
    // A step without movement leaves this null, so the first real movement picks the axis Shift
    // keeps: (3, 1) locks to horizontal, as does a tie.
    if (drag.firstMotion.isNull())
        drag.firstMotion = QPointF(std::abs(dx), std::abs(dy));
    if (modifiers & Qt::ShiftModifier) {
        if (drag.firstMotion.y() <= drag.firstMotion.x())
            dy = 0;
        else
            dx = 0;
    }
    // Every selected 3D layer turns; 2D layers are passed over.
    for (const GXViewDragState::Saved& saved : drag.saved) {
        GX3Layer* layer = saved.layer;
        if (!layer || !layer->is3D() || layer->isLocked())
            continue;
        GX3StyleUnit3D* style = layer->styleUnit3D();
        GX3CameraUnit3D* camera = style ? style->cameraUnit() : nullptr;
        if (!camera)
            continue;
        // Turns the motion back by the layer's angle: at 90 degrees, (10, 0) becomes (0, -10), a
        // pitch instead of a yaw.
        const Ogre::Quaternion frame(Ogre::Radian(Ogre::Real(-layer->angle() * M_PI / 180.0)), Ogre::Vector3::UNIT_Z);
        const Ogre::Vector3 motion = frame * Ogre::Vector3(Ogre::Real(dx), Ogre::Real(dy), 0);
        // Seeded on the layer's first step; afterwards orbit() updates the stored entry through
        // the reference.
        auto found = drag.lastHorizontal.find(layer);
        if (found == drag.lastHorizontal.end()) {
            const Ogre::Vector3 p = camera->position();
            const double rho = std::hypot(p.x, p.z);
            found = drag.lastHorizontal.insert(layer, rho > 0 ? Ogre::Vector2(Ogre::Real(p.x / rho), Ogre::Real(p.z / rho))
                                                              : Ogre::Vector2(0, 1));
        }
        Ogre::Vector2& last = found.value();
        const GXViewOrbit::Camera turned = GXViewOrbit::orbit({camera->position(), camera->orientation()}, motion.x,
                                                              motion.y, layer->isFlipX(), layer->isFlipY(), &last);
        m_document->setValueWithKeyPathForLayer(ValueAdditions::valuewithPosition(turned.position, turned.orientation),
                                                QStringLiteral("rotate3DState"), layer);
        m_document->undoManager()->setActionName(QCoreApplication::translate("GXView", "Rotate"));
    }
    updateServiceLayer();
}

void GXView::wheelEvent(QWheelEvent* event)
{
    GX3Layer* layer = currentLayer();
    if (!(event->modifiers() & Qt::AltModifier) || !layer || !layer->is3D() || !m_document) {
        QWidget::wheelEvent(event);
        return;
    }
    GX3StyleUnit3D* style = layer->styleUnit3D();
    GX3CameraUnit3D* camera = style ? style->cameraUnit() : nullptr;
    if (!camera)
        return;
    // Qt gives Alt+wheel as a horizontal turn on some platforms.
    const QPoint delta = event->angleDelta();
    // One notch is 120 units and moves the camera by 5; a negative turn moves it away.
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    const float d = float(notches * 5);
    const Ogre::Vector3 position = camera->position();
    // The camera never passes the origin.
    if (position.length() <= d)
        return;
    // Both centres are read before the camera moves, the bounds after it.
    const Ogre::Vector3 c3 = GX3LayerPlacement3D::center3D(*layer);
    const Ogre::Vector3 c2 = GX3LayerPlacement3D::center2D(*layer);
    const Ogre::Quaternion frame(Ogre::Radian(Ogre::Real(-layer->angle() * M_PI / 180.0)), Ogre::Vector3::UNIT_Z);
    camera->setPosition(position + camera->orientation() * Ogre::Vector3(0, 0, -d));
    const Ogre::AxisAlignedBox box = GX3LayerPlacement3D::center3DBounds(*layer);
    if (box.isFinite()) {
        const Ogre::Vector3 m = frame * (box.getCenter() + c3 - c2);
        const Ogre::Vector3 half = box.getHalfSize();
        // Centre plus offset minus half size gives the corner: 100 + 10 - 50 = 60.
        layer->setOriginPoint(QPointF(c2.x + m.x - half.x, c2.y + m.y - half.y));
    }
    // Not an undo step, but the document has changed.
    m_document->updateChangeCount(Document::ChangeType::Done);
    updateServiceLayer();
    event->accept();
}

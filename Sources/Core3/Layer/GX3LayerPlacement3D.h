#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreMatrix4.h>
#include <OgreVector.h>
#include <QPointF>
#include <QRectF>

class GX3Layer;

// Where a 3D layer's object stands in its scene and on the page, and whether a point hits it.
struct GX3LayerPlacement3D
{
    // ---- 3D placement and picking ----

    // The world matrix of the 3D object for a view of aspect ratio `aspect`
    // (width / height) at `scale`: the object scaled by size3DScale * scale
    // in x and y, mirrored and turned (clockwise by the angle) about its box
    // centre, its box minimum on the origin times `scale`; in view units
    // (a document x over 384 * aspect, a y over 384). Holds the 3D-engine
    // lock while it reads the style.
    static Ogre::Matrix4 layerTransform(const GX3Layer& layer, double aspect, float scale);
    // The object's box as the layer scales and mirrors it; a 2D layer
    // answers the engine's default (null) box.
    static Ogre::AxisAlignedBox center3DBounds(const GX3Layer& layer);
    // Where the object's own origin lies in document coordinates; zero for
    // a 2D layer.
    static Ogre::Vector3 center3D(const GX3Layer& layer);
    // The centre of the placed object's box in document coordinates; zero
    // for a 2D layer, infinite for an infinite box.
    static Ogre::Vector3 center2D(const GX3Layer& layer);
    // Whether a document point hits the 3D object seen in the canvas's
    // visible rectangle. A 2D layer, and a rectangle without area, answer
    // false.
    static bool pickLayer(const GX3Layer& layer, const QPointF& point, const QRectF& visibleRect);
    // The matrix pickLayer() hands the 3D style: object space to the
    // visible rectangle's normalised device coordinates. The zero matrix
    // for a rectangle without area.
    static Ogre::Matrix4 pickTransform(const GX3Layer& layer, const QRectF& visibleRect);
};

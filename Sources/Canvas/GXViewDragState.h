#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXToolBox.h"

#include <OgreVector.h>

#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

// What a press captured and what the steps of its drag share.
struct GXViewDragState
{
    QPointF p;     // the press point
    QPointF q;     // the press in the selection's unrotated frame
    double A = 0;  // the selection angle
    QRectF B;      // the selection bounds
    QPointF C;     // their centre
    Qt::KeyboardModifiers pressFlags;
    QPointer<GX3Layer> L;
    struct Saved
    {
        QPointer<GX3Layer> layer;
        QRectF bounds;
        double angle = 0;
        QRectF related;
        bool flipX = false;
        bool flipY = false;
    };
    QList<Saved> saved;

    QPointer<GX3Layer> t;
    qsizetype hitIndex = -1;
    QPointer<GX3Layer> pressedBackground;
    qsizetype boundsLayerIndex = -1;
    std::optional<GXDot> startDot;
    std::optional<GXDot> rotateDot;
    std::optional<GXDot> splineDot;
    QPointF mouseToDotVector;
    double k = 1.0;
    double tolerance = 0;
    std::vector<double> targetsX, targetsY, centersX, centersY;
    QPoint pressGlobal;
    QPointF scrollAtPress;
    QPointF lastWidgetPoint;
    QPointF firstMotion;
    QHash<GX3Layer*, Ogre::Vector2> lastHorizontal;
    bool rotate3D = false;
    bool tracking = false;
    bool groupOpen = false;

    void readSelection(const GXView& view)
    {
        L = view.currentLayer();
        A = view.selectedLayersAngle();
        B = view.selectedLayersBounds();
        C = B.center();
        saved.clear();
        for (GX3Layer* layer : view.selectedLayers())
            saved.append({layer, layer->bounds(), layer->angle(), layer->relatedBoundsInRect(B), layer->isFlipX(),
                          layer->isFlipY()});
        q = GXToolBox::rotatePoint(p, -A, C) - B.topLeft();
    }
};

// The user default "GXSnapLayers": snapping of moved and resized layers,
// on while missing.
inline bool isSnapLayersOn()
{
    const QVariant value = GXWorkspace::userDefaults().objectForKey(QStringLiteral("GXSnapLayers"));
    return !value.isValid() || value.toBool();
}

// GX3Layer: the canvas's display layer of a layer.

#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Animation/CALayer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

// Has the layer's 2D style build the display layer; a 3D layer, no parent or no style gives null.
CALayer* GX3Layer::makeCALayer(const QRectF& visibleRect, CALayer* parent, double position)
{
    (void)visibleRect;
    if (is3D() || !parent)
        return nullptr;
    GX3StyleUnit2D* style = styleUnit2D();
    if (!style)
        return nullptr;
    // The whole frame is passed, whatever part is visible.
    return style->makeCALayer(parent, QRectF(originPoint(), size()), position);
}

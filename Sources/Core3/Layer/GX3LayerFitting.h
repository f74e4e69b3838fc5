#pragma once

#include <QRectF>
#include <QVariantMap>

class GX3Layer;

// Fitting a layer into a rectangle and following a change of the document's size.
struct GX3LayerFitting
{
    // Places and sizes the layer so that extentBoundForFittingToDoc() fills
    // the target, in at most 10 passes. Observers see one change from the
    // old bounds to the new ones. Always true.
    static bool fitMeToRect(GX3Layer& layer, const QRectF& target, double accuracy);
    // Resizes to a frame (the canvas's handles): the envelope dots follow;
    // a layer laid along a line is refitted through a copy without fill
    // effects.
    static void setBoundsWithRecalculateDots(GX3Layer& layer, const QRectF& frame);
    // A picture layer inside a rectangle: scaled down and centred when the
    // picture is larger, else centred at the picture's own size. Nothing
    // without a picture.
    static void setBestImageBoundsForRect(GX3Layer& layer, const QRectF& rect);
    // The document changed size: the layer keeps its place relative to the
    // document centre, scaled by the change's scale, and so do its effects;
    // the background and placeholder layers stretch with the document.
    static void allParametresScaleWithInfo(GX3Layer& layer, const QVariantMap& info);
    // The document changed size without scaling: the layer keeps its place
    // relative to the document centre.
    static void moveAfterChangeDocSizeWithInfo(GX3Layer& layer, const QVariantMap& info);
};

#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/CoreImage/CIContext.h"

#include <QMutex>

#include <memory>

class CIFilter;

// A companion of a canvas display layer (its glow or its inner shadow):
// shows the display layer's drawn pixels through a filter of its own.
//
// The pixels are read as a drawable's rows are read, first row at the
// bottom, so the filter sees the picture upside down; the parameters it is
// given are meant for that (a direction measured the other way round), and
// its output is turned upright again before it is shown. The output covers
// exactly the pixels it was given, so the companion shows them over the
// display layer's own bounds, with the display layer's contents rectangle.
class GXCALayerWithFilter : public CALayer
{
    Q_OBJECT
public:
    GXCALayerWithFilter();
    ~GXCALayerWithFilter() override;

    // The pixels to filter (the display layer's picture as it was drawn);
    // marks the layer for display. No pixels drop what the layer shows.
    void makeImage(const QImage& image);
    QImage image() const { return m_image; }

    // The glow or inner-shadow filter. Its inputs may change at any time;
    // mark the layer for display to show them.
    std::shared_ptr<CIFilter> filter() const;
    void setFilter(std::shared_ptr<CIFilter> filter);

    // Filters the pixels into the contents; nothing while hidden, without
    // pixels or without a filter.
    void display() override;

private:
    QImage m_image;
    CIContext m_context;
    mutable QMutex m_filterLock;
    std::shared_ptr<CIFilter> m_filter;
};

#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/Graphics/PictureBudget.h"

#include <QMutex>
#include <QPointer>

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
//
// Its filtered picture counts against the picture budget: let go, it is
// made again from the display layer's pixels when next drawn, and when those
// were let go too, the display layer is asked for them first.
class GXCALayerWithFilter : public CALayer
{
    Q_OBJECT
public:
    GXCALayerWithFilter();
    ~GXCALayerWithFilter() override;

    // The display layer whose picture this one filters.
    void setOwner(CALayer* owner) { m_owner = owner; }

    // The pixels to filter (the display layer's picture as it was drawn);
    // marks the layer for display. No pixels drop what the layer shows.
    void makeImage(const QImage& image);
    // The same with the filtered picture already made (on the render pool,
    // by filteredPicture with a filter of the same parameters).
    void makeImage(const QImage& image, const QImage& filtered);
    QImage image() const { return m_image; }
    // Lets go of both pictures (the display layer let go of its own).
    void dropPictures();

    // The glow or inner-shadow filter. Its inputs may change at any time;
    // mark the layer for display to show them.
    std::shared_ptr<CIFilter> filter() const;
    void setFilter(std::shared_ptr<CIFilter> filter);

    // The picture `filter` makes of `image`, as display() shows it: any
    // thread, for a filter no other thread uses meanwhile.
    static QImage filteredPicture(const QImage& image, CIFilter& filter, const CIContext& context = CIContext());

    // Filters the pixels into the contents; nothing while hidden, without
    // pixels or without a filter.
    void display() override;

    bool isContentsReady() const override;
    void prepareContents() override;
    void contentsDrawn() override { m_budgetEntry.touch(); }

private:
    void showFiltered(const QImage& filtered);

    QImage m_image;
    CIContext m_context;
    mutable QMutex m_filterLock;
    std::shared_ptr<CIFilter> m_filter;
    QPointer<CALayer> m_owner;
    PictureBudgetEntry m_budgetEntry;
};

/*
 * Builds a live canvas around one pen layer so that a test can press and drag its curve points.
 * The constructor makes the dots, turns them into a layer, fits the layer's frame to the outline,
 * and then shows the document with layer 0 selected. The accessors read the dots back from the
 * layer on each call and map them to document units, so they follow the layer through a drag.
 */
#pragma once

// The pen layer the canvas's repaint tests drag points of: three closed
// round sub-paths of eight curved points side by side in a 600 × 400
// document, shown at zoom 1 on a canvas in a 700 × 500 scroll area with the
// layer selected.

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QScrollArea>

#include <cmath>
#include <memory>
#include <numbers>

class GXPenRoundPathsCanvas
{
public:
    static constexpr int kPaths = 3;
    static constexpr int kPointsPerPath = 8;
    static constexpr double kRadius = 50;

    // Centres lie 170 apart at x 120, 290 and 460; with a radius of 50 that leaves 70 points
    // between neighbouring paths.
    static QPointF centre(int path) { return QPointF(120 + 170 * path, 200); }

    GXPenRoundPathsCanvas()
    {
        m_area.resize(700, 500);
        m_area.setWidgetResizable(false);
        m_view = new GXView;
        m_area.setWidget(m_view);
        m_document.setSize(QSizeF(600, 400));
        GX3LayerPen::PenDotList dots;
        const double step = 2 * std::numbers::pi / kPointsPerPath;
        // A cubic follows an arc closely with handles of radius × angle / 3: here 50 × (π / 4) /
        // 3, about 13.1.
        const double handle = kRadius * step / 3;
        for (int path = 0; path < kPaths; ++path) {
            GX3LayerPen::PenDot first;
            for (int i = 0; i < kPointsPerPath; ++i) {
                const double a = i * step;
                const QPointF on = centre(path) + kRadius * QPointF(std::cos(a), std::sin(a));
                const QPointF tangent(-std::sin(a) * handle, std::cos(a) * handle);
                auto dot = std::make_shared<GXDot_pt>(0, on, i == 0 ? qint64(GXDot::TagStart) : qint64(0),
                                                      on - tangent, on + tangent);
                if (i == 0)
                    first = dot;
                dots << dot;
            }
            // The start dot is listed again to close the ring, so a path takes nine entries, not
            // eight.
            dots << first;
        }
        m_pen = GX3LayerPen::newPenLayerForDot(dots.first());
        GX3LayerPen::setSplineDots(*m_pen, dots);
        const QRectF bounds = qobject_cast<GX3PenDataSource*>(m_pen->dataSource())->bounds();
        m_pen->setOriginPoint(bounds.topLeft());
        m_pen->setSize(bounds.size());
        m_document.addLayer(m_pen);
        m_area.show();
        m_view->setDocument(&m_document);
        m_view->setCurrentScale(1.0);
        m_view->setSelectedLayerIndexes(IndexSet{0});
    }

    GXView& view() { return *m_view; }
    GX3Layer& pen() { return *m_pen; }
    QScrollArea& area() { return m_area; }

    // A point of the path and one of its handles (1 or 2), in document units.
    QPointF point(int path, int index) const { return GX3LayerPen::convertPointFromLayer(*m_pen, dot(path, index).point()); }
    QPointF handle(int path, int index, int which) const
    {
        const GXDot_pt& d = dot(path, index);
        return GX3LayerPen::convertPointFromLayer(*m_pen, which == 1 ? d.controlPoint1() : d.controlPoint2());
    }

private:
    const GXDot_pt& dot(int path, int index) const
    {
        // Skips the closing entry of the paths before: path 2, index 3 is entry 2 × 9 + 3 = 21.
        return *GX3LayerPen::splineDots(*m_pen)[path * (kPointsPerPath + 1) + index];
    }

    QScrollArea m_area;
    // Owned by the scroll area once setWidget() has taken it.
    GXView* m_view = nullptr;
    GX3Document m_document;
    std::shared_ptr<GX3Layer> m_pen;
};

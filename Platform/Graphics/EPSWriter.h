#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSizeF>

#include <memory>

class EPSPaintEngine;

// A paint device that writes Encapsulated PostScript: a QPainter drawn on it
// becomes one EPS page of the given size in points (72 per inch), its
// bounding box that size. Paths are written as PostScript paths (fills with
// their winding rule, strokes as the outlines of the pen), clips as clipping
// paths and pictures as images with a one-bit mask from their alpha.
// PostScript has no transparency and no gradients: whatever needs them
// (gradient or texture brushes, partly transparent colours, opacity) is
// drawn by QPainter into a picture first, which arrives here as an image.
//
//   EPSWriter eps(QSizeF(540, 300));
//   QPainter painter(&eps);
//   ... painter.end();
//   QByteArray data = eps.data();
class EPSWriter : public QPaintDevice
{
public:
    explicit EPSWriter(const QSizeF& pageSize);
    ~EPSWriter() override;

    QSizeF pageSize() const { return m_pageSize; }
    // The finished document; complete once the painter has ended.
    QByteArray data() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSizeF m_pageSize;
    std::unique_ptr<EPSPaintEngine> m_engine;
};

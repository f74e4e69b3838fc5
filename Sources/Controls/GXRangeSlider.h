#pragma once

#include <QPointF>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

// A row of segments on one horizontal track: ranges (a capsule from
// "fromValue" to "toValue", with a handle at each end) and dots ("isDot", at
// "fromValue"), as fractions of the track. The user drags a whole segment or
// one end of a range; segments never overlap and keep a gap of 16 points
// (16 / width) between them. Every drag step writes the new values into the
// segment and sends segmentChanged. Left and Right move the segment picked
// last as a drag of one point does.
class GXRangeSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentChanged)

public:
    static constexpr double segmentRadius = 8.0;

    explicit GXRangeSlider(QWidget* parent = nullptr);

    // The owner's segments, in ascending order (they are not sorted).
    QVariantList segments() const;
    void setSegments(const QVariantList& segments);
    QVariantMap segmentAt(int index) const;
    int segmentCount() const { return int(m_segments.size()); }

    QRectF rectForSegmentAtIndex(int index) const;
    // The 16 × 60 strip centred on a segment, which picks it too.
    static QRectF decorationRectForSegmentRect(const QRectF& segmentRect);
    // The first segment whose rectangle or strip holds the point; -1: none.
    int segmentIndexAtPoint(const QPointF& point) const;
    // The handle square of side 2 × radius at either end; empty for others.
    static QRectF dotRectWithIndex(int index, double radius, const QRectF& segmentRect);
    int numberOfDotsForSegmentAtIndex(int index) const;

    // The segment picked last (-1: none) and its handle (0 left, 1 right,
    // -1 the whole segment).
    int pickedSegmentIndex() const { return m_pickSegment; }
    int pickedHandle() const { return m_pickHandle; }

    QSize sizeHint() const override;

signals:
    // A drag step or key moved a segment; `segment` holds its new values.
    void segmentChanged(int index, const QVariantMap& segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isDot(int index) const;
    double fromValue(int index) const;
    double endValue(int index) const;
    void pick(const QPointF& point);
    // Moves the picked segment by `delta` points from its values at the pick.
    void dragBy(double delta);

    std::vector<QVariantMap> m_segments;
    int m_pickSegment = -1;
    int m_pickHandle = -1;
    QPointF m_pickOffset;
    QVariantMap m_pickSegmentDesc;
    bool m_tracking = false;
};

#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class GX3Layer;

// The envelope warp of one 2D layer: the envelope kind, its two factors and,
// for the kinds the user shapes by dragging handles, the spline grid. The 2D
// data provider owns one, observes its cacheValid and hands it the content's
// outlines; the unit subdivides them, gives them a bounding path and lets
// GXTransformConverter move every point.
//
// Edited on the main thread; the provider's background re-render calls
// transformBezierPathArray() from another thread while no edit runs.
class GX3TransformUnit2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 transformType READ transformType WRITE setTransformType NOTIFY transformTypeChanged)
    Q_PROPERTY(double factor1 READ factor1 WRITE setFactor1 NOTIFY factor1Changed)
    Q_PROPERTY(double factor2 READ factor2 WRITE setFactor2 NOTIFY factor2Changed)
    Q_PROPERTY(GXSplines* splines READ splines NOTIFY splinesChanged)
    Q_PROPERTY(quint32 segmentCount READ segmentCount NOTIFY splinesChanged)
    Q_PROPERTY(bool isSplineTransform READ isSplineTransform NOTIFY transformTypeChanged)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Archive keys.
    static inline const QString key_transformType = QStringLiteral("transform type");
    static inline const QString key_transformFactor1 = QStringLiteral("transform factor 1");
    static inline const QString key_transformFactor2 = QStringLiteral("transform factor 2");
    static inline const QString key_transformSplines = QStringLiteral("transform splines");

    // No envelope: the initial kind.
    static constexpr qint32 kNoTransform = 301;
    // The envelope that lays the characters one by one along a line (text on
    // a path): its handles belong to the line, not to a box.
    static constexpr qint32 kAlongLineTransform = 21;

    // Kind 301, factors 0, no grid, cache invalid.
    explicit GX3TransformUnit2D(QObject* parent = nullptr);
    ~GX3TransformUnit2D() override;

    qint32 transformType() const { return m_transformType.load(); }
    // Nothing when equal; otherwise stores, drops the grid when the new kind
    // is not spline-driven, and invalidates.
    void setTransformType(qint32 type);

    double factor1() const { return m_factor1.load(); }
    double factor2() const { return m_factor2.load(); }
    // Store and invalidate only when the value differs. The factor is held
    // in the single precision the archive keeps (archivedFactor). A value
    // that is not finite in single precision is refused (logged, nothing
    // changes): it would bend every point to nowhere and could not be
    // archived.
    void setFactor1(double factor);
    void setFactor2(double factor);
    // A factor as the archive keeps it: in single precision.
    static double archivedFactor(double factor) { return double(float(factor)); }

    // Strips of a horizontal-vertical curve grid; 0 without a grid.
    quint32 segmentCount() const;

    // The layer whose size a lazily made grid takes. Linking a layer also
    // seeds the random kind from the layer's identifier, and follows it when
    // the identifier changes.
    void setLayer(GX3Layer* layer);
    GX3Layer* layer() const;

    // Kinds 18 to 22.
    bool isSplineTransform() const;
    static bool isSplineTransform(qint32 type);

    // The grid; when there is none, the preset of the current kind is made
    // first at the linked layer's size (zero without a layer).
    GXSplines* splines();
    std::shared_ptr<GXSplines> sharedSplines();
    // The grid as it is, without making one.
    GXSplines* currentSplines() const;
    // Stores (nothing drops the grid) and invalidates.
    void setSplines(std::shared_ptr<GXSplines> splines);

    // Applies a dragged grid handle: with a grid, invalidates and answers the
    // grid's verdict; without a grid, false and nothing changes.
    bool setDot(const GXDot& dot);

    // Whether outlines need subdividing before this envelope bends them.
    bool mustDividePath() const;

    // Bounds of the rectangle (0, 0, size) warped by this envelope; the zero
    // rectangle when the warp gives nothing.
    QRectF extentForSize(const QSizeF& size);

    // The path warped as a one-path array; the union path of the result.
    std::optional<BezierPath> transformBezierPath(const BezierPath& path);
    // A warped copy of the outlines (the argument is not changed); nothing
    // for an empty array. Marks the cache valid, silently.
    std::optional<GXBezierPathArray> transformBezierPathArray(const GXBezierPathArray& array);

    // The grid's canvas handles; empty without a grid.
    QList<GXDot> transformDots() const;
    // Spline-driven kinds only: moves every grid point through the
    // transform (the layer moved or was resized) and invalidates.
    void transormAllDots(const QTransform& transform);

    // The seed of the random kind's jitter; fixed per layer so that renders
    // repeat. 0 until a layer or seed is given.
    quint64 randomSeed() const { return m_randomSeed.load(); }
    void setRandomSeed(quint64 seed) { m_randomSeed.store(seed); }
    // A seed that depends only on the identifier's text (same on every run).
    static quint64 randomSeedForIdentifier(const QString& identifier);

    bool cacheValid() const { return m_cacheValid.load(); }
    bool isCacheValid() const { return cacheValid(); }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    QVariantMap serialize() const;
    // Reads the kind, the factors and the grid. A value of the wrong type, a
    // kind outside the 32-bit range, a factor that is not finite or a grid
    // that does not load is refused: false, one warning, unit unchanged.
    // Missing keys read as kind 0 and factors 0. Sets no cacheValid change.
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void transformTypeChanged();
    void factor1Changed();
    void factor2Changed();
    void splinesChanged();
    void cacheValidChanged(bool cacheValid);

private:
    QSizeF layerSize() const;

    void updateSeedFromLayer();

    // Atomic because the background re-render reads them while the main
    // thread may edit.
    std::atomic<qint32> m_transformType{kNoTransform};
    std::atomic<double> m_factor1{0.0};
    std::atomic<double> m_factor2{0.0};
    // Guards the grid pointer: a warp on the re-render queue may make the
    // grid while the main thread reads or replaces it.
    mutable std::mutex m_splinesMutex;
    std::shared_ptr<GXSplines> m_splines;
    QPointer<GX3Layer> m_layer;
    QMetaObject::Connection m_layerConnection;
    std::atomic<quint64> m_randomSeed{0};
    std::atomic<bool> m_cacheValid{false};
};

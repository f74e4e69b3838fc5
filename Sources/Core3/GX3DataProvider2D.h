#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/GX3DataSource.h"
#include "Sources/Core3/GX3TransformUnit2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The bridge between a layer's content source and everything that draws the
// layer in 2D: asks the source for outlines at a size, bends them through
// the layer's envelope (GX3TransformUnit2D) and caches what it made.
//
// This class currently carries the outline side (warped outlines, the cached
// union outline, invalidation, the transform unit and its archive). The
// content image with its zoom re-render, the post-effect list and the rest
// of the archive attach to the same caches and flags: see the comments
// marked "content image" and "post effects" below.
//
// Main thread, except the background re-render of the content image, which
// takes lock() around its use of the outline caches.
class GX3DataProvider2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(GX3TransformUnit2D* transformUnit READ transformUnit NOTIFY transformUnitChanged)
    Q_PROPERTY(GX3DataSource* dataSource READ dataSource NOTIFY dataSourceChanged)

public:
    // Archive keys.
    static inline const QString key_transformUnit = QStringLiteral("transform unit");

    // No source, no caches, no transform unit, cache invalid.
    explicit GX3DataProvider2D(QObject* parent = nullptr);
    ~GX3DataProvider2D() override;

    // Validity as observers see it: the content caches, and with a visible
    // post effect also the post-effect image.
    bool cacheValid() const;
    bool isCacheValid() const { return cacheValid(); }
    // Writes the content flag; emits cacheValidChanged only when the value
    // as observers see it changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    // The content source. Held weakly: the layer owns it.
    GX3DataSource* dataSource() const { return m_dataSource.data(); }
    // A different real source is stored and the cache size reset; any
    // different value (nothing included, which keeps the old source)
    // invalidates.
    void assignDataSource(GX3DataSource* source);

    GX3TransformUnit2D* transformUnit() const { return m_transformUnit.get(); }
    std::shared_ptr<GX3TransformUnit2D> sharedTransformUnit() const { return m_transformUnit; }
    // Stops following the old unit's cacheValid, follows the new one's (a
    // change to false invalidates this provider), and invalidates.
    void setTransformUnit(std::shared_ptr<GX3TransformUnit2D> unit);

    // The size the caches were last made for (points for the outline).
    void assignSize(const QSizeF& size);
    QSizeF extendSize() const;

    // The source's kind; -1 without a source.
    qint32 sourceType() const;
    // Text or shape content.
    bool isSourcePath() const;
    // A picture source, or a visible post effect.
    bool isImageProvider() const;
    // Post effects: whether any effect of the list is visible. Always false
    // until the post-effect list is attached.
    bool isPostEffect() const;

    // The warped outlines for the size, not cached: the source's outlines at
    // that size, warped, moved to the origin unless the envelope is
    // spline-driven or the source is a pen path. Empty when the source gives
    // none; the source's outlines as they came when the first is empty.
    GXBezierPathArray instantBezierPathArrayForSize(const QSizeF& size);

    // The union of the warped outlines, stretched to the size (unless the
    // envelope is spline-driven, whose grid gives the shape). Cached per
    // size; nothing for a picture source or a source without outlines.
    std::optional<BezierPath> bezierPathForSize(const QSizeF& size);

    // Archive: the transform unit under "transform unit" (post effects: the
    // effect list joins here). Reading never fails on a missing key; a unit
    // archive that cannot be read is refused with false and the unit kept.
    // Either way the caches are invalidated.
    QVariantMap serialize() const;
    bool deserialize(const QVariantMap& dict, double buildVersion);
    QVariantMap properties() const { return serialize(); }
    void setProperties(const QVariantMap& dict);

    // The provider's own lock: sampling and the background re-render hold it
    // while they read the source and the outline caches.
    std::recursive_mutex& lock() const { return m_lock; }

signals:
    void cacheValidChanged(bool cacheValid);
    void transformUnitChanged();
    void dataSourceChanged();

private:
    void onTransformUnitCacheValidChanged(bool valid);
    bool isPenSource() const;

    std::shared_ptr<GX3TransformUnit2D> m_transformUnit;
    QMetaObject::Connection m_unitConnection;
    QPointer<GX3DataSource> m_dataSource;

    QSizeF m_size{0.0, 0.0};
    std::atomic<bool> m_cacheValid{false};
    // Post effects: cleared on every parameter change.
    std::atomic<bool> m_cachePostEffectsValid{false};
    std::optional<BezierPath> m_bezierPathCache;

    mutable std::recursive_mutex m_lock;
};

#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class GX3DataSource;

namespace Procedural {
class TriangleBuffer;
class TextureBuffer;
}

Q_MOC_INCLUDE("Sources/Core3/Content/GX3DataSource.h")

// The 3D data provider of a layer: turns the content's outlines into the
// extruded, bevelled mesh (depth, chamfer size and profile, thickness, scale
// from outline units to model units, the 3D bend). Owns its transform unit
// and follows its cacheValid; holds the content source.
//
// The mesh is built lazily: an invalidation only clears the flag, the next
// triangleBuffer() rebuilds. Callers build and read the mesh under the
// engine lock, so the provider keeps no lock of its own; a build that began
// before an invalidation never marks its outdated mesh valid.
class GX3DataProvider3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(double sourceScale READ sourceScale WRITE setSourceScale NOTIFY sourceScaleChanged)
    Q_PROPERTY(double depth READ depth WRITE setDepth NOTIFY depthChanged)
    Q_PROPERTY(double thickness READ thickness WRITE setThickness NOTIFY thicknessChanged)
    Q_PROPERTY(double chamfer READ chamfer WRITE setChamfer NOTIFY chamferChanged)
    Q_PROPERTY(qint64 chamferShape READ chamferShape WRITE setChamferShape NOTIFY chamferShapeChanged)
    Q_PROPERTY(GX3TransformUnit3D* transformUnit READ transformUnit NOTIFY transformUnitChanged)
    Q_PROPERTY(GX3DataSource* dataSource READ dataSource NOTIFY dataSourceChanged)
    Q_PROPERTY(bool isImageProvider READ isImageProvider NOTIFY dataSourceChanged)

public:
    static inline const QString key_depth = QStringLiteral("depth");
    static inline const QString key_sourceScale = QStringLiteral("sourceScale");
    static inline const QString key_thickness = QStringLiteral("thickness");
    static inline const QString key_transformUnit3D = QStringLiteral("transform unit 3D");
    static inline const QString key_chamfer = QStringLiteral("chamfer");
    static inline const QString key_chamferShape = QStringLiteral("chamferShape");

    // Depth 5, chamfer 0.5 with profile 0, source scale 0.2, thickness 0, a
    // new transform unit, no source, cache invalid.
    explicit GX3DataProvider3D(QObject* parent = nullptr);
    ~GX3DataProvider3D() override;

    // Each setter stores and invalidates.
    double sourceScale() const { return m_sourceScale; }
    void setSourceScale(double scale);
    double depth() const { return m_depth; }
    void setDepth(double depth);
    double thickness() const { return m_thickness; }
    void setThickness(double thickness);
    double chamfer() const { return m_chamfer; }
    void setChamfer(double chamfer);
    // The bevel profile, 0 to 4; any other value gives walls without a bevel.
    qint64 chamferShape() const { return m_chamferShape; }
    void setChamferShape(qint64 shape);

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }
    // Clears the flag without telling anyone.
    void setCacheInvalidateNoKVO();

    GX3DataSource* dataSource() const { return m_dataSource.get(); }
    // A different source (nothing included) is stored and invalidates.
    void assignDataSource(std::shared_ptr<GX3DataSource> source);
    // The content source is a picture.
    bool isImageProvider() const;

    GX3TransformUnit3D* transformUnit() const { return m_transformUnit.get(); }
    std::shared_ptr<GX3TransformUnit3D> sharedTransformUnit() const { return m_transformUnit; }
    // Stops following the old unit, follows the new one (its change to
    // invalid invalidates this provider), and invalidates.
    void setTransformUnit(std::shared_ptr<GX3TransformUnit3D> unit);

    // A 3D layer has no single outline path.
    std::optional<BezierPath> bezierPathForSize(const QSizeF&) const { return std::nullopt; }
    // A copy of the source's outlines at the size, with that target size;
    // nothing without a source or for a picture.
    std::optional<GXBezierPathArray> instantBezierPathArrayForSize(const QSizeF& size) const;

    // Rebuilds the mesh from the source's outlines. Without a source nothing
    // happens; a picture gets no mesh. A failure leaves no mesh and the flag
    // cleared, so that the next request tries again.
    void updateCache();
    // The mesh, rebuilt first when outdated; empty for a picture or without
    // a source.
    std::shared_ptr<Procedural::TriangleBuffer> triangleBuffer();
    // Offered for picture content; nothing fills it.
    std::shared_ptr<Procedural::TextureBuffer> textureBuffer();

    QVariantMap serialize() const;
    // Missing keys keep their values; a value of the wrong kind is refused
    // before anything changes. Invalidates after reading.
    bool deserialize(const QVariantMap& dict, double buildVersion);
    QVariantMap properties() const { return serialize(); }
    // Reads with the running application's build version.
    bool setProperties(const QVariantMap& dict);

signals:
    void cacheValidChanged(bool cacheValid);
    void sourceScaleChanged();
    void depthChanged();
    void thicknessChanged();
    void chamferChanged();
    void chamferShapeChanged();
    void transformUnitChanged();
    void dataSourceChanged();

private:
    double m_depth = 5.0;
    double m_chamfer = 0.5;
    double m_sourceScale = 0.2;
    qint64 m_chamferShape = 0;
    double m_thickness = 0.0;
    std::shared_ptr<GX3TransformUnit3D> m_transformUnit;
    QMetaObject::Connection m_unitConnection;
    std::shared_ptr<GX3DataSource> m_dataSource;
    bool m_cacheValid = false;
    // Counts invalidations, so that a build tells whether its mesh is
    // still current when it ends.
    std::atomic<quint64> m_generation{0};
    std::shared_ptr<Procedural::TriangleBuffer> m_triangleBufferCache;
    std::shared_ptr<Procedural::TextureBuffer> m_textureCache;
};

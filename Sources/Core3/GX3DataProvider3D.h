#pragma once

#include "Sources/Core3/GX3TransformUnit3D.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class GX3DataSource;

Q_MOC_INCLUDE("Sources/Core3/GX3DataSource.h")

// The 3D data provider of a layer: turns the content's outlines into the
// extruded mesh (depth, thickness, scale from outline units to model units,
// the 3D bend). Owns its transform unit and follows its cacheValid; holds the
// content source. It holds the parameters the layer sets; it builds no mesh
// and has no chamfer.
class GX3DataProvider3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(double sourceScale READ sourceScale WRITE setSourceScale NOTIFY sourceScaleChanged)
    Q_PROPERTY(double depth READ depth WRITE setDepth NOTIFY depthChanged)
    Q_PROPERTY(double thickness READ thickness WRITE setThickness NOTIFY thicknessChanged)
    Q_PROPERTY(GX3TransformUnit3D* transformUnit READ transformUnit NOTIFY transformUnitChanged)
    Q_PROPERTY(GX3DataSource* dataSource READ dataSource NOTIFY dataSourceChanged)
    Q_PROPERTY(bool isImageProvider READ isImageProvider NOTIFY dataSourceChanged)

public:
    static inline const QString key_depth = QStringLiteral("depth");
    static inline const QString key_sourceScale = QStringLiteral("sourceScale");
    static inline const QString key_thickness = QStringLiteral("thickness");
    static inline const QString key_transformUnit3D = QStringLiteral("transform unit 3D");

    // Depth 5, source scale 0.2, thickness 0, a new transform unit, no
    // source, cache invalid.
    explicit GX3DataProvider3D(QObject* parent = nullptr);
    ~GX3DataProvider3D() override;

    // Each setter stores and invalidates.
    double sourceScale() const { return m_sourceScale; }
    void setSourceScale(double scale);
    double depth() const { return m_depth; }
    void setDepth(double depth);
    double thickness() const { return m_thickness; }
    void setThickness(double thickness);

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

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

    QVariantMap serialize() const;
    // Missing keys keep their values; a value of the wrong kind is refused
    // before anything changes. Invalidates after reading.
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void cacheValidChanged(bool cacheValid);
    void sourceScaleChanged();
    void depthChanged();
    void thicknessChanged();
    void transformUnitChanged();
    void dataSourceChanged();

private:
    double m_depth = 5.0;
    double m_sourceScale = 0.2;
    double m_thickness = 0.0;
    std::shared_ptr<GX3TransformUnit3D> m_transformUnit;
    QMetaObject::Connection m_unitConnection;
    std::shared_ptr<GX3DataSource> m_dataSource;
    bool m_cacheValid = false;
};

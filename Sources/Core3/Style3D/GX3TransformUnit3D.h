#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

class GXBezierPathArray;

namespace Procedural {
class TriangleBuffer;
}

// The 3D bend of a layer: a bend type and two amounts. The 3D data provider
// owns one and follows its cacheValid, and asks it to bend at two moments of
// building the mesh: the outlines before extrusion for the envelope types
// the 2D layers share (0 to 24), the finished mesh for the 3D types
// (vertical and horizontal cylinder, a turn of each glyph, shear).
class GX3TransformUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 transformType READ transformType WRITE setTransformType NOTIFY transformTypeChanged)
    Q_PROPERTY(double factor1 READ factor1 WRITE setFactor1 NOTIFY factor1Changed)
    Q_PROPERTY(double factor2 READ factor2 WRITE setFactor2 NOTIFY factor2Changed)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    static inline const QString key_transformType = QStringLiteral("TransformType");
    static inline const QString key_factor1 = QStringLiteral("factor1");
    static inline const QString key_factor2 = QStringLiteral("factor2");

    // No bend.
    static constexpr qint32 kNoTransform = 301;
    // The largest envelope type; the 3D types follow.
    static constexpr qint32 kLastEnvelopeType = 24;
    static constexpr qint32 kVerticalCylinder = 100;
    static constexpr qint32 kHorizontalCylinder = 101;
    static constexpr qint32 kGlyphRotation = 102;
    static constexpr qint32 kShear = 103;
    // Archives older than this build knew no shear: their 103 means none.
    static constexpr double kShearBuild = 640;

    static inline const QString unitName = QStringLiteral("transformUnit3D");

    // Type 301, factors 0, cache invalid.
    explicit GX3TransformUnit3D(QObject* parent = nullptr);
    ~GX3TransformUnit3D() override;

    qint32 transformType() const { return m_transformType; }
    double factor1() const { return m_factor1; }
    double factor2() const { return m_factor2; }
    // Each stores and invalidates.
    void setTransformType(qint32 type);
    void setFactor1(double factor);
    void setFactor2(double factor);

    QString name() const { return unitName; }
    bool isSplineTransform() const { return false; }
    // Whether the outlines must be subdivided before the bend, so that the
    // envelope can curve their straight segments.
    bool mustDividePath() const;

    // The outlines bent by the envelope (subdivided first when the bend
    // needs it; the array is subdivided in place). Types above 24 leave the
    // points where they are.
    GXBezierPathArray transformBezierPathArray(GXBezierPathArray& array) const;
    // Bends the mesh in place for the types 100 to 103; others leave it.
    void transformTriangleBuffer(Procedural::TriangleBuffer& buffer) const;

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }
    // Clears the flag without telling anyone.
    void setCacheInvalidateNoKVO() { m_cacheValid = false; }

    QVariantMap serialize() const;
    // Missing keys keep their values; a value of the wrong kind is refused.
    // A shear in an archive older than build 640 reads as no bend.
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    void transformTypeChanged();
    void factor1Changed();
    void factor2Changed();
    void cacheValidChanged(bool cacheValid);

private:
    qint32 m_transformType = kNoTransform;
    double m_factor1 = 0.0;
    double m_factor2 = 0.0;
    bool m_cacheValid = false;
};

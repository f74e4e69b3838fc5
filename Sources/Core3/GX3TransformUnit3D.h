#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The 3D bend of a layer: a bend type and two amounts. The 3D data provider
// owns one and follows its cacheValid. It stores the bend and archives it;
// it does not bend meshes or outlines itself.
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

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    QVariantMap serialize() const;
    // Missing keys keep their values; a value of the wrong kind is refused.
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

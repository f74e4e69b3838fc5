#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/ModelProperty.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// A shading material: a shader file and the material image made from it,
// kept until a setter marks it stale. Only the path and the shape decide
// the image; the light, colour, size and highlight fields are a parameter
// set the material keeps for its callers. A material is never archived by
// itself: the shading fill archives its path.
class GX3Shader : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3Shader)
    Q_PROPERTY(bool cacheValid READ cacheValid NOTIFY cacheValidChanged)

    GX_PROPERTY(QColor, ballColor, ballColor, setBallColor, QColor(), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, azimuth, azimuth, setAzimuth, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, elevation, elevation, setElevation, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, diffuseColor, diffuseColor, setDiffuseColor, QColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, diffuseShine, diffuseShine, setDiffuseShine, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, diffuseSpot, diffuseSpot, setDiffuseSpot, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, diffuseBorder, diffuseBorder, setDiffuseBorder, 0.0, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, mainSpecularColor, mainSpecularColor, setMainSpecularColor, QColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, mainSpecularShine, mainSpecularShine, setmMainSpecularShine, 0.0, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, mainSpecularSpot, mainSpecularSpot, setMainSpecularSpot, 0.0, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, mainSpecularBorder, mainSpecularBorder, setMainSpecularBorder, 0.0, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, size, size, setSize, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, shaderShape, shaderShape, setShaderShape, 0, QString(), ModelProperty::InvalidatesCache)

public:
    explicit GX3Shader(QObject* parent = nullptr);
    ~GX3Shader() override;

    // A new material for the path.
    static std::unique_ptr<GX3Shader> shaderWithPath(const QString& path);
    // The fallback material image: the application picture "space_texture",
    // made once for the process. Empty when the picture is missing.
    static CIImage testShadingImage();
    // {"azimuth", "elevation", "color", "shine", "spot", "border"}.
    static QVariantMap specularWithAzimuth(double azimuth, double elevation, const QColor& color, double shine,
                                           double spot, double border);

    // Stored without touching the image.
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    CIImage customImage() const { return m_customImage; }
    void setCustomImage(const CIImage& image);

    // Further highlights; each change marks the image stale.
    QVariantMap specularForIndex(qsizetype index) const { return m_speculars.value(index).toMap(); }
    void setSpecular(const QVariantMap& specular, qsizetype index);
    void addSpecular(const QVariantMap& specular);
    void insertSpecular(const QVariantMap& specular, qsizetype index);
    void removeSpecularAtIndex(qsizetype index);
    qsizetype specularCount() const { return m_speculars.size(); }

    bool cacheValid() const { return m_cacheValid; }
    void setCacheInvalidate();
    // Made again when stale: the rendered shader file, else its stored
    // miniature; empty when neither can be had.
    CIImage shaderImage();
    void updateCache();

signals:
    void cacheValidChanged(bool cacheValid);

private:
    GXShaderCalculator m_calculator;
    QString m_path;
    CIImage m_customImage;
    QVariantList m_speculars;
    bool m_cacheValid = false;
    CIImage m_cache;
};

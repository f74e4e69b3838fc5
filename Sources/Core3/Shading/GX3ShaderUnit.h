#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Core3/Shading/GX3Shader.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QString>

#include <memory>

class QPainter;

// The shading fill of a 2D style: the content turned into a height field
// and lit by a shading material (a picture of a lit ball looked up by the
// surface's slope), optionally modulated by a relief texture. The unit
// holds the material, depth, height-field radius, turn, hue shift, profile
// and the relief texture's mask unit, and builds the fill image.
class GX3ShaderUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3ShaderUnit)
    Q_PROPERTY(QString pathToShaderFile READ pathToShaderFile WRITE setPathToShaderFile NOTIFY shaderChanged)
    Q_PROPERTY(GX3MaskUnit* reliefMaskUnit READ reliefMaskUnit CONSTANT)

    GX_PROPERTY(double, depth, depth, setDepth, 20.0, QString(), ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, radiusHFFM, radiusHFFM, setRadiusHFFM, 4.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, rotate, rotate, setRotate, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, angleHue, angleHue, setAngleHue, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(qint32, shaderShape, shaderShape, setShaderShape, 0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, hasReliefTexture, hasReliefTexture, setHasReliefTexture, false,
                QStringLiteral("hasReliefTexture"), ModelProperty::Archived | ModelProperty::InvalidatesCache)

public:
    static inline const QString unitName = QStringLiteral("shaderUnit");
    static inline const QString key_category = QStringLiteral("shader category");
    static inline const QString key_title = QStringLiteral("shader title");
    static inline const QString key_depth = QStringLiteral("shader depth");
    static inline const QString key_radiusHFFM = QStringLiteral("shader radiusHFFM");
    static inline const QString key_rotate = QStringLiteral("shader rotate");
    static inline const QString key_angleHue = QStringLiteral("shader angleHue");
    static inline const QString key_shape = QStringLiteral("shader shape");
    static inline const QString key_reliefTexture = QStringLiteral("Shader Relief Texture");
    static inline const QString key_shaderFile = QStringLiteral("shader file");
    static inline const QString reliefDataRef = QStringLiteral("Masks/Clouds.jpg");

    // No material (the fallback image shows), depth 20, radius 4; the
    // relief texture "Masks/Clouds.jpg", off.
    Q_INVOKABLE explicit GX3ShaderUnit(QObject* parent = nullptr);
    ~GX3ShaderUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    GX3Shader* shader() const { return m_shader.get(); }
    void setShader(std::unique_ptr<GX3Shader> shader);
    // The material's path; empty without material.
    QString pathToShaderFile() const;
    // A new material for the path, also for the same path.
    void setPathToShaderFile(const QString& path);

    double radiusHFFM() const { return m_radiusHFFM; }
    void setRadiusHFFM(double radius);
    // Stores the remainder of the division by 360, with the value's sign.
    double rotate() const { return m_rotate; }
    void setRotate(double degrees);
    double angleHue() const { return m_angleHue; }
    void setAngleHue(double radians);
    // Handed on to the material.
    qint32 shaderShape() const { return m_shaderShape; }
    void setShaderShape(qint32 shape);

    GX3MaskUnit* reliefMaskUnit() const { return m_reliefMaskUnit.get(); }
    GX3MaskUnit* maskUnit() const { return m_maskUnit.get(); }
    // The style's own mask unit, for the drawing path.
    void assignMaskUnit(std::shared_ptr<GX3MaskUnit> maskUnit);
    void cleanMaskCache() { m_cache = CIImage(); }
    // The relief texture follows the factor too.
    void setScaleFactor(double factor) override;

    // The filter angle of a turn: degrees (single precision) / 180 x 3.14159.
    static double filterAngle(double degrees);

    // The fill for content at `rect` (points inside the canvas layer) at
    // `scale`, from the content image `flatImage`; the height field itself
    // for a depth map.
    CIImage ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap, bool isExport);
    // The fill drawn into the painter (y up) from the content's silhouette,
    // keeping the silhouette and its height field between calls.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect, bool depthMap,
              bool isExport);
    // Whether the last drawing on the screen left out part of the fill that
    // `clip` shows: its recorded clip differs by more than 10 points at an
    // edge.
    bool clipRectUsed(const QRectF& clip) const;

    // The seven material entries, present only with a material path.
    QVariantMap saveData() const;
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

    // The material path an archive's category and title stand for; empty
    // without a category. Refused (logged) when it would leave its folder.
    static Result<QString> shaderPathForCategory(const QString& category, const QString& title);

signals:
    void shaderChanged();

private:
    std::unique_ptr<GX3Shader> m_shader;
    std::shared_ptr<GX3MaskUnit> m_reliefMaskUnit = std::make_shared<GX3MaskUnit>();
    std::shared_ptr<GX3MaskUnit> m_maskUnit;
    std::shared_ptr<CIFilter> m_heightFieldFilter;
    std::shared_ptr<CIFilter> m_hueFilter;
    std::shared_ptr<CIFilter> m_shadingFilter;
    CIImage m_heightField;
    // The last screen drawing was trimmed to this clip.
    bool m_clipRectUsedTmp = false;
    QRectF m_cacheClipRectTmp;

    CIFilter& shadingFilter();
    CIImage shadedImage(const CIImage& heightField, const QRectF& rect, double scale, bool depthMap);
    // Writes an old archive's embedded description under a new name in the
    // resources folder; its path relative to the data folder, or empty.
    static QString writeEmbeddedShader(const QVariant& description, const QString& name);
};

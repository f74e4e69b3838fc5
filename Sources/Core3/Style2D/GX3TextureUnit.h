#pragma once

#include "Platform/CoreImage/CIVector.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

// The texture fill of a 2D style: a picture laid over the content and kept
// only where the content is. Placement 4 tiles it (scaled, turned and
// shifted), 1 scales it to cover the content, any other value stretches it.
// The picture can be recoloured by moving its dominant colour (the key
// colour) to another.
//
// A composition stored with the texture ("composition in effect") is kept
// as it came and written back, but there is no composition renderer here:
// with it on, the texture shows without recolouring.
class GX3TextureUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3TextureUnit)
    Q_PROPERTY(QColor keyColor READ keyColor WRITE setKeyColor NOTIFY keyColorChanged)
    Q_PROPERTY(bool isTransformAvailable READ isTransformAvailable NOTIFY typeChanged)

public:
    static inline const QString unitName = QStringLiteral("textureUnit");
    static constexpr qint32 TypeCover = 1;
    static constexpr qint32 TypeStretch = 3;
    static constexpr qint32 TypeTile = 4;

    static inline const QString key_dataRef = QStringLiteral("texture dataRef");
    static inline const QString key_colorShift = QStringLiteral("texture color shift");
    static inline const QString key_keyColor = QStringLiteral("texture key color");
    static inline const QString key_type = QStringLiteral("texture type");
    static inline const QString key_scale = QStringLiteral("texture scale");
    static inline const QString key_angle = QStringLiteral("texture angle");
    static inline const QString key_phase = QStringLiteral("texture phase");
    static inline const QString key_composition = QStringLiteral("composition in effect");
    static inline const QString key_applyEffect = QStringLiteral("texture apply effect");

    // The texture of a unit without reference: "Vector_tile/abstract_10.pdf"
    // of the textures folder (its ".png" drawing), else the folder's first
    // picture.
    static inline const QString defaultTextureFolder = QStringLiteral("Vector_tile");
    static inline const QString defaultTextureName = QStringLiteral("abstract_10.pdf");
    // Compositions are read from the content library's compositions folder
    // only, and no larger than this.
    static constexpr qint64 maximumCompositionSize = 16 * 1024 * 1024;

private:
    GX_PROPERTY(double, textureScale, textureScale, setTextureScale, 1.0, QString(),
                ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY(qint32, type, type, setType, 4, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(QString, dataRef, dataRef, setDataRef, QString(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(QPointF, phase, phase, setPhase, QPointF(0.0, 0.0), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, textureAngle, textureAngle, setTextureAngle, 0.0, QString(),
                ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(bool, applyPostEffect, applyPostEffect, setApplyPostEffect, true, QString(),
                       ModelProperty::NoFlags)

public:
    // Tiles the default texture at scale 1.
    Q_INVOKABLE explicit GX3TextureUnit(QObject* parent = nullptr);
    ~GX3TextureUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // Another reference drops the texture and the key-colour shift and
    // loads the new texture at once.
    QString dataRef() const { return m_dataRef; }
    void setDataRef(const QString& dataRef);
    bool applyPostEffect() const { return m_applyPostEffect; }
    void setApplyPostEffect(bool apply);

    // The texture, loaded on first use (the default one when the reference
    // cannot be had). A new picture is taken only when it has no name or
    // another name than the texture's; its name becomes the reference.
    Image texture();
    void setTexture(const Image& texture);
    // Pixels of the texture's bitmap, else its size in points.
    QSizeF textureSize();

    // The texture's dominant colour moved by the shift; invalid without a
    // texture. Setting it stores the shift from the dominant colour.
    QColor keyColor();
    void setKeyColor(const QColor& color);
    std::optional<CIVector> colorsShift() const { return m_colorsShift; }

    // The composition kept with the texture: its file's data. A path is
    // read only inside the compositions folder and up to the size limit.
    QByteArray postEffectData() const { return m_postEffectData; }
    void setPostEffectData(const QByteArray& data);
    Status setPostEffectPath(const QString& path);

    // What the document's texture setters change, taken whole: undo gives
    // back the exact reference (empty while a fallback picture shows, which
    // putting the picture back would name) and the exact colour shift (a key
    // colour put back would be derived again and could drift).
    struct Choice
    {
        Image texture;
        QString dataRef;
        std::optional<CIVector> colorsShift;
        QByteArray postEffectData;
    };
    Choice choice();
    void restoreChoice(const Choice& choice);

    // Scale, angle and phase apply (cover and tile).
    bool isTransformAvailable() const { return m_type == TypeCover || m_type == TypeTile; }
    // Phase times 1000.
    QPointF transPhase() const { return m_phase * 1000.0; }

    // The recoloured texture as an image.
    CIImage imageAfterFilterForImage(Image& texture);
    // The fill for content at `rect` (points, inside the canvas layer) at
    // `scale` pixels per point, kept where `flatImage` is; opaque black
    // there for a depth map. Null for a texture of zero size.
    CIImage ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap, bool isExport);
    // The fill drawn into the painter (y up) for the style's vector drawing.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect);

    // The placement of a covering texture of `textureSize` over pixels
    // `target` (origin and size): its size and origin.
    static QRectF coverRect(const QSizeF& textureSize, const QRectF& target, double textureScale, const QPointF& phase);

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void keyColorChanged();

private:
    Image m_texture;
    QColor m_appropriateColor;
    std::optional<CIVector> m_colorsShift;
    QByteArray m_postEffectData;
    // The recoloured texture and what it was made from.
    CIImage m_colorizedImage;
    QString m_colorizedKey;
    std::optional<CIVector> m_colorizedShift;
    bool m_colorizedPlain = false;

    Image loadTexture() const;
    // The reference's picture in the document's own resources folder, or
    // null.
    Image packagedTexture() const;
    QColor appropriateColorOfTexture();
    // The tile transform; identity-free: null when it would be singular.
    std::optional<QTransform> tileTransform(const QSizeF& content, const QPointF& origin, const QPointF& centre,
                                            double scale);
};

#pragma once

#include "Platform/Foundation/Result.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QPointF>
#include <QString>
#include <QTransform>

#include <OgreTexture.h>

#include <memory>

class GX3MaskTexture3D;

namespace Ogre {
class SceneManager;
class Viewport;
} // namespace Ogre

// A grey picture laid over a layer: where it is light the layer shows,
// where it is dark the layer fades out. Every 2D style owns one, the
// shading fill a second for its relief texture, and the 3D style one.
//
// The picture is fitted (type 1), stretched (3) or tiled (any other type)
// over the rectangle asked for, then inverted, brightened, contrasted,
// dimmed and blurred as set. The finished mask is rendered once and kept
// while the unit does not change and the size asked for stays within one
// pixel of it. The filters are made per call, so masks of different styles
// may be built on different threads at once (an export beside the canvas).
class GX3MaskUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3MaskUnit)
    Q_PROPERTY(QPointF phase READ phase WRITE setPhase NOTIFY phaseChanged)

public:
    static inline const QString unitName = QStringLiteral("maskUnit");
    static constexpr qint32 TypeFit = 1;
    static constexpr qint32 TypeStretch = 3;
    static constexpr qint32 TypeTile = 4;

    static inline const QString key_isMask = QStringLiteral("isMask");
    static inline const QString key_dataRef = QStringLiteral("mask data ref");
    static inline const QString key_scale = QStringLiteral("mask scale");
    static inline const QString key_angle = QStringLiteral("mask angle");
    static inline const QString key_offset = QStringLiteral("mask offset");
    static inline const QString key_brightness = QStringLiteral("mask brightness");
    static inline const QString key_contrast = QStringLiteral("mask contrast");
    static inline const QString key_isInverse = QStringLiteral("mask is inverse");
    static inline const QString key_type = QStringLiteral("texture type");

    // "Masks/Mask14.jpg", relative to the textures folder.
    static QString defaultDataRef() { return QStringLiteral("Masks/Mask14.jpg"); }


private:

    GX_PROPERTY(bool, isMask, isMask, setIsMask, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(QString, dataRef, dataRef, setDataRef, defaultDataRef(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, isInverse, isInverse, setIsInverse, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, textureScale, textureScale, setTextureScale, 0.5, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, phaseX, phaseX, setPhaseX, 0.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, phaseY, phaseY, setPhaseY, 0.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, textureAngle, textureAngle, setTextureAngle, 0.0, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, type, type, setType, 4, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, brightness, brightness, setBrightness, 0.0, QString(),
                ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY(double, contrast, contrast, setContrast, 1.0, QString(),
                ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY(double, opacity, opacity, setOpacity, 1.0, QStringLiteral("opacity"),
                ModelProperty::Archived | ModelProperty::InvalidatesCache | ModelProperty::Animatable)
    GX_PROPERTY(double, blur, blur, setBlur, 0.0, QStringLiteral("blur"),
                ModelProperty::Archived | ModelProperty::InvalidatesCache | ModelProperty::Animatable)

public:
    // Off, the default picture tiled at half scale, neutral colour work.
    Q_INVOKABLE explicit GX3MaskUnit(QObject* parent = nullptr);
    ~GX3MaskUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // Layout and colour work back to their defaults; whether the mask is on,
    // its picture and its turn stay.
    void resetToDefaults();

    // Another picture drops the loaded one.
    QString dataRef() const { return m_dataRef; }
    void setDataRef(const QString& dataRef);
    double phaseX() const { return m_phaseX; }
    void setPhaseX(double x);
    double phaseY() const { return m_phaseY; }
    void setPhaseY(double y);
    QPointF phase() const { return QPointF(m_phaseX, m_phaseY); }
    void setPhase(const QPointF& phase);

    // The picture file `dataRef` stands for: relative to the textures
    // folder, else to the container's resources folder; or why none.
    Result<QString> picturePath() const;

    // The picture laid out over the rectangle (x, y, W, H) in points at
    // `scale` pixels per point, before colour work: an image of extent
    // (0, 0, W·scale, H·scale). The content lies inside the rectangle's
    // margin (x, y) on every side. Null when the picture cannot be had or
    // the layout has no size.
    CIImage plainMaskImageForRect(const QRectF& rect, float scale);
    // The finished mask for the same rectangle: grey levels, or alpha when
    // `maskToAlpha`. Rendered once and kept while its size stays within one
    // pixel of the size asked for.
    CIImage maskImageForRect(const QRectF& rect, float scale, bool maskToAlpha);

    // The fit layout's zoom for a scale: 1 up to the middle of the scale's
    // range (about 1.2146), then growing linearly to 2 at 2.41.
    static double fitZoom(double textureScale);
    // The fit layout of a picture of `picture` pixels over content of
    // `content` pixels centred in an output of `output` pixels: scaled to
    // cover the content times the zoom, centred, and panned by up to half
    // the overflow (phase / 1000, clamped to -1...1).
    static QTransform fitTransform(const QSizeF& picture, const QSizeF& content, const QSizeF& output,
                                   double textureScale, const QPointF& phase);

    // ---- In a 3D style ----
    // The picture, inverted and colour-adjusted as set (no layout, opacity
    // or blur), as a 1024 x 1024 engine texture of this unit's own; rebuilt
    // after any change, replacing the earlier one. Takes the engine lock.
    Ogre::TexturePtr ogreTexture();
    // Hands texture, scale, pan and angle to the compositor listener whose
    // material applies the mask in the viewport: the wall-shadow blur while
    // "ShadowBlur" is enabled there, else the texture preparation; an
    // empty mask to both while the mask is off. Scene and object scale play
    // no part.
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene, double objectScale);

    QVariantMap serialize() const override;
    // Missing numbers read as 0 and flags as off; the layout keeps its type
    // when the archive names none. Nothing changes for an archive that is
    // not a dictionary or holds a value of the wrong kind (false).
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void phaseChanged();

private:
    CIImage m_picture;
    CIImage m_result;
    std::unique_ptr<GX3MaskTexture3D> m_texture3D;
    CIImage loadedPicture();
};

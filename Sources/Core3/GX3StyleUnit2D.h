#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/GX3GlowUnit.h"
#include "Sources/Core3/GX3GradientUnit.h"
#include "Sources/Core3/GX3InnerShadowUnit.h"
#include "Sources/Core3/GX3PictureSprayUnit.h"
#include "Sources/Core3/GX3MaskUnit.h"
#include "Sources/Core3/GX3ShaderUnit.h"
#include "Sources/Core3/GX3ShadowUnit.h"
#include "Sources/Core3/GX3StrokeUnit.h"
#include "Sources/Core3/GX3TextureUnit.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRecursiveMutex>
#include <QRectF>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class CIImage;
class GX3DataProvider2D;
class GX3Layer;
class QPainter;

Q_MOC_INCLUDE("Sources/Core3/GX3DataProvider2D.h")

// The 2D style of a layer: its fill, strokes, shadows, glow, mask and picture
// spray units composed into the layer's image. Holds the layer weakly and the
// 2D data provider strongly; follows the layer's size so that effect sizes
// scale with the layer.
class GX3StyleUnit2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(bool isGlow READ isGlow WRITE setIsGlow NOTIFY isGlowChanged)
    Q_PROPERTY(bool colorizeWithSolidColor READ colorizeWithSolidColor WRITE setColorizeWithSolidColor
                   NOTIFY colorizeWithSolidColorChanged)
    Q_PROPERTY(QColor colorizeColor READ colorizeColor WRITE setColorizeColor NOTIFY colorizeColorChanged)
    Q_PROPERTY(GX3DataProvider2D* dataProvider READ dataProvider NOTIFY dataProviderChanged)
    Q_PROPERTY(GX3StrokeUnit* strokeUnit READ strokeUnit CONSTANT)
    Q_PROPERTY(GX3ShadowUnit* shadowUnit READ shadowUnit CONSTANT)
    Q_PROPERTY(GX3GlowUnit* glowUnit READ glowUnit CONSTANT)
    Q_PROPERTY(GX3InnerShadowUnit* innerShadowUnit READ innerShadowUnit CONSTANT)
    Q_PROPERTY(GX3GradientUnit* gradientUnit READ gradientUnit CONSTANT)
    Q_PROPERTY(GX3PictureSprayUnit* pictureSprayUnit READ pictureSprayUnit CONSTANT)
    Q_PROPERTY(GX3TextureUnit* textureUnit READ textureUnit CONSTANT)
    Q_PROPERTY(GX3MaskUnit* maskUnit READ maskUnit CONSTANT)
    Q_PROPERTY(GX3ShaderUnit* shaderUnit READ shaderUnit CONSTANT)
    Q_PROPERTY(bool isShadow READ isShadow WRITE setIsShadow NOTIFY isShadowChanged)
    Q_PROPERTY(qint32 shadowState READ shadowState NOTIFY shadowStateChanged)

public:
    static inline const QString key_fillWithSolidColor = QStringLiteral("fill with solid color");
    static inline const QString key_colorizeColor = QStringLiteral("colorize color");
    static inline const QString key_fill = QStringLiteral("fill");
    static inline const QString key_fillingType = QStringLiteral("filling type");
    static inline const QString key_maskUnit = QStringLiteral("mask unit");
    static inline const QString key_gradientUnit = QStringLiteral("gradient unit");
    static inline const QString key_textureUnit = QStringLiteral("texture unit");
    static inline const QString key_shaderUnit = QStringLiteral("shader unit");
    static inline const QString key_strokeUnit = QStringLiteral("stroke unit");
    static inline const QString key_shadowUnit = QStringLiteral("shadow unit");
    static inline const QString key_innerShadowUnit = QStringLiteral("inner shadow unit");
    static inline const QString key_glowUnit = QStringLiteral("glow unit");
    static inline const QString key_pictureSprayUnit = QStringLiteral("picture spray unit");
    // Flat keys of old style archives, from before the units had their own
    // dictionaries.
    static inline const QString key_oldFillColor = QStringLiteral("fill color");
    static inline const QString key_oldTextureDataRef = QStringLiteral("texture dataRef");
    static inline const QString key_oldTextureAngle = QStringLiteral("texture angle");
    static inline const QString key_oldTexturePhase = QStringLiteral("texture phase");
    static inline const QString key_oldTextureType = QStringLiteral("texture type");
    static inline const QString key_oldTextureScale = QStringLiteral("texture scale");
    static inline const QString key_oldTextureDataRefInPackage = QStringLiteral("texture dataRef In Package");
    // Keys every unit archive carries.
    static inline const QString key_unitName = QStringLiteral("unit name");
    static inline const QString key_effectScaleFactor = QStringLiteral("effect scale factor");

    // Fill types.
    enum FillType : qint32 { FillColor = 0, FillTexture = 1, FillShading = 2, FillGradient = 3, FillPictureSpray = 4 };

    // No layer, no provider, colourising off, colourise colour opaque blue,
    // scale factor 1, cache invalid.
    explicit GX3StyleUnit2D(QObject* parent = nullptr);
    ~GX3StyleUnit2D() override;

    // Stops following the previous layer's size, keeps the new layer weakly
    // and follows its size (each change: updateScaleFactor). Null detaches.
    void assignLayer(GX3Layer* layer);
    GX3Layer* layer() const;
    // A different provider is stored and invalidates the style.
    void assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider);
    GX3DataProvider2D* dataProvider() const { return m_dataProvider.get(); }

    // Reads the layer's effectsScaleFactor for the effect sizes.
    void updateScaleFactor();
    // The factor last read.
    double scaleFactor() const { return m_scaleFactor; }

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    // Clears the flag (the canvas layer redraws), then drops the layer's
    // touch-bar preview.
    void setCacheInvalidate();

    // Whether the glow is on: the glow unit's flag.
    bool isGlow() const { return m_glowUnit->isGlow(); }
    void setIsGlow(bool glow);

    // The fill, stroke, drop shadow, inner shadow and glow units. The style
    // follows the fill's and the strokes' cacheValid (a change invalidates
    // the style); the canvas layer follows the shadows and the glow itself.
    GX3GradientUnit* gradientUnit() const { return m_gradientUnit.get(); }
    GX3StrokeUnit* strokeUnit() const { return m_strokeUnit.get(); }
    GX3ShadowUnit* shadowUnit() const { return m_shadowUnit.get(); }
    GX3InnerShadowUnit* innerShadowUnit() const { return m_innerShadowUnit.get(); }
    GX3GlowUnit* glowUnit() const { return m_glowUnit.get(); }
    // The picture spray fill; the style follows its cacheValid.
    GX3PictureSprayUnit* pictureSprayUnit() const { return m_pictureSprayUnit.get(); }
    // Whether the drop shadow is on: the shadow unit's flag.
    bool isShadow() const { return m_shadowUnit->isShadow(); }
    void setIsShadow(bool shadow) { m_shadowUnit->setIsShadow(shadow); }
    // 0 when the drop shadow is on, else 1 when the glow is on, else 2.
    qint32 shadowState() const;

    // The solid-colour colourise setting; each setter invalidates.
    bool colorizeWithSolidColor() const { return m_colorizeWithSolidColor; }
    void setColorizeWithSolidColor(bool colorize);
    QColor colorizeColor() const { return m_colorizeColor; }
    void setColorizeColor(const QColor& color);

    // The fill: on or off, and which unit draws it.
    bool isFill() const { return m_isFill; }
    void setIsFill(bool fill);
    qint32 fillType() const { return m_fillType; }
    // A layer made from a pasted picture (tag 102) takes only the texture
    // fill; other values are ignored there.
    void setFillType(qint32 type);
    bool isTextureFill() const { return m_fillType == FillTexture; }

    // The texture fill, the shading fill and the mask; the style follows
    // their cacheValid. The shading fill holds the style's mask unit.
    GX3TextureUnit* textureUnit() const { return m_textureUnit.get(); }
    GX3ShaderUnit* shaderUnit() const { return m_shaderUnit.get(); }
    GX3MaskUnit* maskUnit() const { return m_maskUnit.get(); }

    // The "style unit" of a layer archive: fill, fill type, the gradient,
    // texture, mask, stroke, shadow, inner shadow and glow units, the
    // colourise entries.
    QVariantMap serialize() const;
    // Missing keys keep their values (fill and fill type read as on and 0).
    // Old archives keep the solid colour, the texture and the drop shadow
    // under flat keys;
    // below build 776 the mask of a shading fill is left to the layer,
    // which turns it into a post effect. A value of the wrong kind is
    // refused (false, logged).
    bool deserialize(const QVariantMap& dict, double buildVersion);
    // The style of the oldest layer archives: deserialize() as build 162.
    bool loadDataVersion2(const QVariantMap& dict);

    // ---- Drawing ----
    //
    // The style's picture: the fill over the strokes, both shaped by the
    // provider's content image, cut by the mask. The glow and the shadows
    // never belong to it. Composition and drawing hold the style's drawing
    // lock for their whole run, so one style makes one picture at a time
    // whatever thread asks; the picture returned is a recipe of images and
    // values that any thread may render.

    // Flags of drawingBounds(): what the bounds include.
    static constexpr quint32 kBoundsStrokes = 1;
    static constexpr quint32 kBoundsShadow = 2;
    static constexpr quint32 kBoundsGlow = 4;
    static constexpr quint32 kBoundsInnerShadow = 8;
    static constexpr quint32 kBoundsContentGap = 16;
    // The rectangle the drawing of a layer rectangle covers: the strokes,
    // the post effects' margin (beside the strokes, or around the content
    // without them), the pictures of a spray fill (whether the fill shows or
    // not), the drop shadow and the glow around all that, the inner shadow
    // around the content; each only when on and asked for. Takes no lock.
    QRectF drawingBounds(const QRectF& rect, quint32 flags) const;
    // The bounds the canvas shows: strokes, glow and content gap.
    QRectF drawingBounds(const QRectF& rect) const
    {
        return drawingBounds(rect, kBoundsStrokes | kBoundsGlow | kBoundsContentGap);
    }
    // The composed image of the layer rectangle `rect` (points, its origin
    // the margin around the content) at `scale` pixels per point, or, with
    // `depthMap`, the units' depth pictures composed alike. Null for a
    // layer without size, with the fill and the strokes off, or with the
    // fill on and no fill picture (the strokes are then not shown either).
    class CIImage ciImageForRect(const QRectF& rect, double scale, bool depthMap, bool isExport);
    class CIImage ciImageForRect(const QRectF& rect, double scale) { return ciImageForRect(rect, scale, false, false); }
    // Draws the style for `rect` into the painter (y up), scaled by `scale`:
    // as vectors (strokes, then a colour, gradient or texture fill, cut by
    // the mask) when both flags are on, otherwise the composed image.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect, bool isExport,
              bool canBeVector);
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect, bool isExport = false)
    {
        draw(painter, rect, scale, clipRect, isExport, false);
    }
    // The depth picture of `rect` at its own origin, source over; the clip
    // is not used.
    void drawDepthMapInRect(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect);
    // No with the mask on, a picture or post-effect provider, a shading or
    // picture-spray fill (shown or not), an inner shadow, a drop shadow or a
    // glow.
    bool canBeVector() const;
    // The fill is on and is a shading or picture-spray fill.
    bool hasDepthMap() const;
    // Whether the last trimmed screen drawing of the fill must be redone for
    // this clip: only a picture-spray fill that is on trims.
    bool clipRectUsed(const QRectF& clipRect) const;
    // `image` kept where the mask covers it: each pixel times the mask's
    // alpha, at most 1. The image alone without a mask; null without an
    // image.
    static class CIImage imageByMasking(const class CIImage& image, const class CIImage& mask);
    // Draws an image into the painter (y up) at the origin of its extent,
    // at one image pixel per painter unit, source over, full opacity; the
    // painter's transformation applies (mirrors included). Nothing for an
    // empty or infinite image.
    static void drawImageAtExtent(QPainter& painter, const class CIImage& image);

    // ---- The canvas's display layer ----
    //
    // Makes the display layer of the layer rectangle `rect` in `parent` at
    // z position `position`, bound to this style as its delegate and sized.
    class CALayer* makeCALayer(class CALayer* parent, const QRectF& rect, double position);
    // The flags of the canvas's frame: what the display layer shows.
    static constexpr quint32 kDisplayLayerBounds = kBoundsStrokes | kBoundsGlow | kBoundsContentGap;
    // The style's picture for a display layer: the part `drawable` of the
    // drawing bounds (the layer's own coordinates, origin at the bounds'
    // origin, y up) at `scale` pixels per point. Null when there is nothing
    // to draw or the bitmap would be too large.
    QImage imageForCALayer(const QRectF& drawable, double scale);
    // Draws the picture into a painter set to the display layer's
    // coordinates (y up).
    void drawLayer(class CALayer& layer, QPainter& painter);

signals:
    void cacheValidChanged(bool cacheValid);
    void isGlowChanged();
    void isShadowChanged();
    void shadowStateChanged();
    void colorizeWithSolidColorChanged();
    void colorizeColorChanged();
    void dataProviderChanged();

private:
    QPointer<QObject> m_layer;
    KeyValue::Observation m_sizeObservation;
    std::shared_ptr<GX3DataProvider2D> m_dataProvider;
    double m_scaleFactor = 1.0;
    bool m_cacheValid = false;
    std::shared_ptr<GX3StrokeUnit> m_strokeUnit = std::make_shared<GX3StrokeUnit>();
    std::shared_ptr<GX3ShadowUnit> m_shadowUnit = std::make_shared<GX3ShadowUnit>();
    std::shared_ptr<GX3InnerShadowUnit> m_innerShadowUnit = std::make_shared<GX3InnerShadowUnit>();
    std::shared_ptr<GX3GlowUnit> m_glowUnit = std::make_shared<GX3GlowUnit>();
    std::shared_ptr<GX3GradientUnit> m_gradientUnit = std::make_shared<GX3GradientUnit>();
    std::shared_ptr<GX3PictureSprayUnit> m_pictureSprayUnit = std::make_shared<GX3PictureSprayUnit>();
    bool m_colorizeWithSolidColor = false;
    QColor m_colorizeColor;
    bool m_isFill = true;
    qint32 m_fillType = FillColor;
    std::shared_ptr<GX3TextureUnit> m_textureUnit = std::make_shared<GX3TextureUnit>();
    std::shared_ptr<GX3MaskUnit> m_maskUnit = std::make_shared<GX3MaskUnit>();
    std::shared_ptr<GX3ShaderUnit> m_shaderUnit = std::make_shared<GX3ShaderUnit>();
    // One composition or drawing at a time, whatever thread asks.
    mutable QRecursiveMutex m_drawLock;
    // The fill unit's picture for the fill type, or the colourised fill.
    class CIImage fillImageForRect(const QRectF& rect, double scale, const class CIImage& content, bool depthMap,
                                   bool isExport);
    // The provider's content image of the rectangle (with post effects),
    // at the layer's effects scale factor.
    class CIImage contentImageForRect(const QRectF& rect, double scale, bool isExport);
};

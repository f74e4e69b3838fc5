#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"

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

Q_MOC_INCLUDE("Sources/Core3/Layer/GX3DataProvider2D.h")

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
    // The units are replaced whole through their setters (undo, style
    // copy-and-apply); whoever follows a unit follows its slot's signal too.
    Q_PROPERTY(GX3StrokeUnit* strokeUnit READ strokeUnit NOTIFY strokeUnitChanged)
    Q_PROPERTY(GX3ShadowUnit* shadowUnit READ shadowUnit NOTIFY shadowUnitChanged)
    Q_PROPERTY(GX3GlowUnit* glowUnit READ glowUnit NOTIFY glowUnitChanged)
    Q_PROPERTY(GX3InnerShadowUnit* innerShadowUnit READ innerShadowUnit NOTIFY innerShadowUnitChanged)
    Q_PROPERTY(GX3GradientUnit* gradientUnit READ gradientUnit NOTIFY gradientUnitChanged)
    Q_PROPERTY(GX3PictureSprayUnit* pictureSprayUnit READ pictureSprayUnit NOTIFY pictureSprayUnitChanged)
    Q_PROPERTY(GX3TextureUnit* textureUnit READ textureUnit NOTIFY textureUnitChanged)
    Q_PROPERTY(GX3MaskUnit* maskUnit READ maskUnit NOTIFY maskUnitChanged)
    Q_PROPERTY(GX3ShaderUnit* shaderUnit READ shaderUnit NOTIFY shaderUnitChanged)
    Q_PROPERTY(bool isShadow READ isShadow WRITE setIsShadow NOTIFY isShadowChanged)
    Q_PROPERTY(qint32 shadowState READ shadowState NOTIFY shadowStateChanged)
    Q_PROPERTY(bool isInnerShadow READ isInnerShadow WRITE setIsInnerShadow)
    Q_PROPERTY(bool isFill READ isFill WRITE setIsFill NOTIFY isFillChanged)
    Q_PROPERTY(qint32 fillType READ fillType WRITE setFillType)
    Q_PROPERTY(bool isShadowAvailable READ isShadowAvailable)
    Q_PROPERTY(bool isGlowAvailable READ isGlowAvailable)
    Q_PROPERTY(bool isInnerShadowAvailable READ isInnerShadowAvailable)
    Q_PROPERTY(bool isMaskAvailable READ isMaskAvailable)
    Q_PROPERTY(bool settingsPermitTexture READ settingsPermitTexture WRITE setSettingsPermitTexture)
    Q_PROPERTY(bool settingsPermitMask READ settingsPermitMask WRITE setSettingsPermitMask)
    Q_PROPERTY(bool settingsPermitShading READ settingsPermitShading WRITE setSettingsPermitShading)
    // The whole style as one value, for undo and style copy-and-apply.
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties)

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

    // One new unit of each kind, each through its setter; the shading fill
    // holds the style's mask unit. No layer, no provider, fill on with type
    // 0, colourising off, colourise colour opaque blue, scale factor 1,
    // cache invalid.
    explicit GX3StyleUnit2D(QObject* parent = nullptr);
    ~GX3StyleUnit2D() override;
    // A new style read from the dictionary as the running build; null when
    // the dictionary does not read.
    static std::unique_ptr<GX3StyleUnit2D> withDictionary(const QVariantMap& dict);

    // Stops following the previous layer's size, keeps the new layer weakly
    // and follows its size (each change: updateScaleFactor). Null detaches.
    void assignLayer(GX3Layer* layer);
    GX3Layer* layer() const;
    // A different provider is stored, handed to the units that draw the
    // content's shape, and invalidates the style.
    void assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider);
    GX3DataProvider2D* dataProvider() const { return m_dataProvider.get(); }

    // Reads the layer's effectsScaleFactor for the effect sizes.
    void updateScaleFactor();
    // The factor last read.
    double scaleFactor() const { return m_scaleFactor; }

    bool cacheValid() const { return m_cacheValid; }
    bool isCacheValid() const { return m_cacheValid; }
    // Stores the flag and notifies on every call: nothing sets the style's
    // flag back to true, so a notice only on change would leave every edit
    // after the first unheard by the canvas layer.
    void setCacheValid(bool valid);
    // Clears the flag (the canvas layer redraws), then drops the layer's
    // touch-bar preview.
    void setCacheInvalidate();
    // Clears the flag and tells nobody.
    void setCacheInvalidateNoKVO() { m_cacheValid = false; }

    // ---- Units ----
    //
    // The style always holds one unit of each kind. It follows the
    // cacheValid of the fills, the strokes, the picture spray and the mask
    // (a change invalidates the style); the canvas layer follows the drop
    // shadow, the inner shadow and the glow itself.
    GX3GradientUnit* gradientUnit() const { return m_gradientUnit.get(); }
    GX3TextureUnit* textureUnit() const { return m_textureUnit.get(); }
    GX3ShaderUnit* shaderUnit() const { return m_shaderUnit.get(); }
    GX3StrokeUnit* strokeUnit() const { return m_strokeUnit.get(); }
    GX3ShadowUnit* shadowUnit() const { return m_shadowUnit.get(); }
    GX3InnerShadowUnit* innerShadowUnit() const { return m_innerShadowUnit.get(); }
    GX3GlowUnit* glowUnit() const { return m_glowUnit.get(); }
    GX3MaskUnit* maskUnit() const { return m_maskUnit.get(); }
    GX3PictureSprayUnit* pictureSprayUnit() const { return m_pictureSprayUnit.get(); }

    // Each setter stops following the unit it replaces, takes the new one
    // (given the style's provider), follows it and invalidates the style.
    // The shading fill always holds the style's own mask unit. A null unit
    // is refused (logged, nothing changed).
    void setGradientUnit(std::shared_ptr<GX3GradientUnit> unit);
    void setTextureUnit(std::shared_ptr<GX3TextureUnit> unit);
    void setShaderUnit(std::shared_ptr<GX3ShaderUnit> unit);
    void setStrokeUnit(std::shared_ptr<GX3StrokeUnit> unit);
    void setPictureSprayUnit(std::shared_ptr<GX3PictureSprayUnit> unit);
    void setMaskUnit(std::shared_ptr<GX3MaskUnit> unit);
    // Stored and the style invalidated; the style does not follow them.
    void setShadowUnit(std::shared_ptr<GX3ShadowUnit> unit);
    void setInnerShadowUnit(std::shared_ptr<GX3InnerShadowUnit> unit);
    void setGlowUnit(std::shared_ptr<GX3GlowUnit> unit);

    // The unit of the kind a unit's name() names ("gradientUnit", ...);
    // null for a name the style holds no unit of.
    std::shared_ptr<GX3Unit> unitNamed(const QString& name) const;
    // Puts the unit in the place its name() names, through that place's
    // setter. False (nothing changed) for a null unit, a name the style has
    // no place for, or a unit of another class than the place takes.
    bool setUnit(const std::shared_ptr<GX3Unit>& unit);
    // Copies of the gradient, texture, shading, drop shadow, inner shadow,
    // glow and mask units, in this order.
    QList<std::shared_ptr<GX3Unit>> copyEssentialUnits() const;

    // ---- Fill and effects ----

    // The fill: on or off, and which unit draws it.
    bool isFill() const { return m_isFill; }
    void setIsFill(bool fill);
    qint32 fillType() const { return m_fillType; }
    // A layer made from a pasted picture (tag 102) takes only the texture
    // fill; other values are ignored there.
    void setFillType(qint32 type);
    bool isTextureFill() const { return m_fillType == FillTexture; }
    bool isGlowFill() const { return m_fillType == FillShading; }
    // The same test as isTextureFill: what the editors have always read
    // as the colour fill.
    bool isColorFill() const { return m_fillType == FillTexture; }
    // Kept for the editors; they change nothing.
    void setTextureFill(bool) {}
    void setGlowFill(bool) {}
    void resetFill() {}

    // Whether the drop shadow, the inner shadow and the glow are on: the
    // units' flags.
    bool isShadow() const { return m_shadowUnit->isShadow(); }
    void setIsShadow(bool shadow) { m_shadowUnit->setIsShadow(shadow); }
    bool isInnerShadow() const { return m_innerShadowUnit->isInnerShadow(); }
    void setIsInnerShadow(bool innerShadow) { m_innerShadowUnit->setIsInnerShadow(innerShadow); }
    bool isGlow() const { return m_glowUnit->isGlow(); }
    void setIsGlow(bool glow);
    // 0 when the drop shadow is on, else 1 when the glow is on, else 2.
    qint32 shadowState() const;
    void setShadowState(qint32) {}

    // The solid-colour colourise setting; each setter invalidates.
    bool colorizeWithSolidColor() const { return m_colorizeWithSolidColor; }
    void setColorizeWithSolidColor(bool colorize);
    QColor colorizeColor() const { return m_colorizeColor; }
    void setColorizeColor(const QColor& color);

    // Whether the drop shadow, glow, inner shadow and mask were on in the
    // archive last read; false until one is read.
    bool isShadowAvailable() const { return m_isShadowAvailable; }
    bool isGlowAvailable() const { return m_isGlowAvailable; }
    bool isInnerShadowAvailable() const { return m_isInnerShadowAvailable; }
    bool isMaskAvailable() const { return m_isMaskAvailable; }

    // Flags kept for the editors; the style neither reads nor archives them.
    bool settingsPermitTexture() const { return m_settingsPermitTexture; }
    void setSettingsPermitTexture(bool permit) { m_settingsPermitTexture = permit; }
    bool settingsPermitMask() const { return m_settingsPermitMask; }
    void setSettingsPermitMask(bool permit) { m_settingsPermitMask = permit; }
    bool settingsPermitShading() const { return m_settingsPermitShading; }
    void setSettingsPermitShading(bool permit) { m_settingsPermitShading = permit; }

    // The archive of the unit that draws the fill: the gradient unit for
    // types 0 and 3, the texture for 1, the shading for 2; empty for the
    // picture spray.
    QVariantMap sampleEffectDictionary() const;
    // The style keeps no files of its own in a document package.
    QVariantMap packageDataDescription() const { return {}; }

    // ---- Archive ----

    // The "style unit" of a layer archive: fill, fill type, the nine units,
    // the colourise entries.
    QVariantMap serialize() const;
    // Missing keys keep their values (fill and fill type read as off and 0).
    // Old archives keep the solid colour, the texture and the drop shadow
    // under flat keys;
    // below build 776 the mask of a shading fill is left to the layer,
    // which turns it into a post effect. A value of the wrong kind is
    // refused (false, logged). Reading is no edit: the style does not
    // invalidate itself.
    bool deserialize(const QVariantMap& dict, double buildVersion);
    // The whole style, for undo and style copy-and-apply: serialize(), and
    // deserialize() as the running build followed by one invalidation.
    QVariantMap properties() const { return serialize(); }
    void setProperties(const QVariantMap& dict);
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
    // The same in two steps, so that pixels can be made off the main thread:
    // the recipe of the whole picture in the display layer's pixels (bounds
    // origin at (0, 0)), made on the main thread, and its pixels covering
    // `drawable`, made anywhere. The pixels cover `drawable` widened to whole
    // pixels; `covered` receives that rectangle (the layer's coordinates).
    class CIImage ciImageForCALayer(double scale);
    static QImage renderForCALayer(const class CIImage& recipe, const QRectF& drawable, double scale,
                                   QRectF* covered = nullptr);
    // Draws the picture into a painter set to the display layer's
    // coordinates (y up).
    void drawLayer(class CALayer& layer, QPainter& painter);

signals:
    void cacheValidChanged(bool cacheValid);
    void isGlowChanged();
    void isShadowChanged();
    void isFillChanged();
    void shadowStateChanged();
    void colorizeWithSolidColorChanged();
    void colorizeColorChanged();
    void dataProviderChanged();
    void gradientUnitChanged();
    void textureUnitChanged();
    void shaderUnitChanged();
    void strokeUnitChanged();
    void shadowUnitChanged();
    void innerShadowUnitChanged();
    void glowUnitChanged();
    void maskUnitChanged();
    void pictureSprayUnitChanged();

private:
    QPointer<QObject> m_layer;
    KeyValue::Observation m_sizeObservation;
    // The envelope's kind and factor take the frame's growth under the
    // envelope out of the scale factor.
    KeyValue::Observation m_envelopeKindObservation;
    KeyValue::Observation m_envelopeFactorObservation;
    std::shared_ptr<GX3DataProvider2D> m_dataProvider;
    double m_scaleFactor = 1.0;
    bool m_cacheValid = false;
    // What the style hears of its units: the cacheValid of the six it
    // follows, and the switches of the drop shadow and the glow, which it
    // passes on as its own.
    struct UnitObservations
    {
        QMetaObject::Connection gradient, texture, shader, stroke, pictureSpray, mask, shadowSwitch, glowSwitch;
    } m_unitObservations;
    bool m_isShadowAvailable = false;
    bool m_isGlowAvailable = false;
    bool m_isInnerShadowAvailable = false;
    bool m_isMaskAvailable = false;
    bool m_settingsPermitTexture = false;
    bool m_settingsPermitMask = false;
    bool m_settingsPermitShading = false;
    // Stops following the unit of a place, hands the new one the provider
    // and follows its cacheValid.
    void followUnit(QMetaObject::Connection& observation, GX3Unit2D& unit);
    // False (logged) for a null unit.
    static bool acceptsUnit(const GX3Unit* unit, const char* setter);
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

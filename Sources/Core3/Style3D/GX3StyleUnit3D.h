#pragma once

#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3ObjectUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GXOpenGLLayerDelegate.h"

#include <OgreAxisAlignedBox.h>
#include <OgreMatrix4.h>
#include <OgreTexture.h>

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>

class CGXSceneManager;
class GX3DataProvider3D;
class GX3Layer;
namespace Ogre {
class Camera;
class SceneManager;
class Viewport;
} // namespace Ogre

Q_MOC_INCLUDE("Sources/Core3/Layer/GX3DataProvider3D.h")

// The 3D style of a layer: its own scene with camera, lights, material,
// object, shadow, focus, glow, 3D gradient and mask units. Holds the layer
// weakly and the 3D data provider strongly.
//
// It holds the units and archives them into one dictionary, one entry per
// unit; a change of any unit but the glow invalidates the style. It also
// holds what the layer uses: the object's box, the camera distance, picking
// on the mesh and the off-screen render. Without a renderer, no scene.
class GX3StyleUnit3D : public QObject, public GXOpenGLLayerDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(bool isGlow READ isGlow WRITE setIsGlow NOTIFY isGlowChanged)
    Q_PROPERTY(GX3MaterialUnit3D* materialUnit READ materialUnit CONSTANT)
    Q_PROPERTY(GX3CameraUnit3D* cameraUnit READ cameraUnit CONSTANT)
    Q_PROPERTY(float cameraDistance READ cameraDistance WRITE setCameraDistance NOTIFY cameraDistanceChanged)
    Q_PROPERTY(GX3DataProvider3D* dataProvider READ dataProvider NOTIFY dataProviderChanged)
    // The inspectors' gradient pop-over binds through it.
    Q_PROPERTY(GX3GradientUnit3D* gradientUnit3D READ gradientUnit3D NOTIFY gradientUnit3DChanged)
    // The material pane's sections bind through these.
    Q_PROPERTY(GX3ShadowUnit3D* shadowUnit READ shadowUnit CONSTANT)
    Q_PROPERTY(GX3GlowUnit3D* glowUnit READ glowUnit CONSTANT)
    Q_PROPERTY(GX3FocusUnit3D* focusUnit READ focusUnit NOTIFY focusUnitChanged)
    Q_PROPERTY(GX3MaskUnit* maskUnit READ maskUnit NOTIFY maskUnitChanged)
    Q_PROPERTY(bool isShadowAvailable READ isShadowAvailable)
    Q_PROPERTY(bool isGlowAvailable READ isGlowAvailable)
    Q_PROPERTY(bool isFocusBlurAvailable READ isFocusBlurAvailable)

public:
    // A null bounds box, a new material unit, no layer, no provider, cache
    // invalid.
    explicit GX3StyleUnit3D(QObject* parent = nullptr);
    ~GX3StyleUnit3D() override;

    // Keeps the layer weakly; null detaches the style.
    void assignLayer(GX3Layer* layer);
    GX3Layer* layer() const;
    void assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider);
    GX3DataProvider3D* dataProvider() const { return m_dataProvider.get(); }

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged when the value changes, and false to announce
    // an object change that left the style stale silently.
    void setCacheValid(bool valid);
    // Clears the flag and announces it even when it was clear (the canvas
    // layer redraws), then drops the layer's touch-bar preview.
    void setCacheInvalidate();

    // Whether the 3D glow is on: the glow unit's showGlowEffect.
    bool isGlow() const { return m_glowUnit->showGlowEffect(); }
    void setIsGlow(bool glow);

    // The wall shadow's showShadow and the focus unit's focusBlurEffect.
    bool isShadow() const { return m_shadowUnit->showShadow(); }
    bool isFocusBlur() const { return m_focusUnit->focusBlurEffect(); }
    // Whether an effect draws beyond the object (wall shadow, glow, focus
    // blur), so that a picture of the layer keeps the whole document.
    Q_PROPERTY(bool isOverlayEffect READ isOverlayEffect)
    bool isOverlayEffect() const { return isShadow() || isGlow() || isFocusBlur(); }

    // Whether the archive last read had that effect on (false until one is
    // read).
    bool isShadowAvailable() const { return m_isShadowAvailable; }
    bool isGlowAvailable() const { return m_isGlowAvailable; }
    bool isFocusBlurAvailable() const { return m_isFocusBlurAvailable; }
    bool isMaskAvailable() const { return m_isMaskAvailable; }

    GX3MaterialUnit3D* materialUnit() const { return m_materialUnit.get(); }
    // The object the scene shows, built from the data provider; the wall
    // shadow always knows it.
    GX3ObjectUnit3D* objectUnit() const { return m_objectUnit.get(); }
    GX3ShadowUnit3D* shadowUnit() const { return m_shadowUnit.get(); }
    GX3FocusUnit3D* focusUnit() const { return m_focusUnit.get(); }
    GX3GradientUnit3D* gradientUnit3D() const { return m_gradientUnit3D.get(); }
    // Another unit takes over the observation and invalidates the style; the
    // current one (or null) changes nothing.
    void setFocusUnit(std::shared_ptr<GX3FocusUnit3D> unit);
    void setGradientUnit3D(std::shared_ptr<GX3GradientUnit3D> unit);
    void setMaskUnit(std::shared_ptr<GX3MaskUnit> unit);

    // The camera: its position and orientation.
    GX3CameraUnit3D* cameraUnit() const { return m_cameraUnit.get(); }
    // The camera's distance from the object in lengths of the object's box
    // diagonal. Up to kParallelDistance, setting it puts the camera that far
    // back along its direction, in perspective; beyond, the camera only
    // turns to a parallel projection where it stands, and the distance then
    // reads kParallelDistance + 1. Without an object to measure (no
    // renderer), the value last set, 0 at first. The layer clamps it to at
    // least 0.5 before calling the setter.
    static constexpr float kParallelDistance = 10.0f;
    float cameraDistance() const;
    void setCameraDistance(float distance);

    // The layer's 3D object as seen in 2D, before the layer's 3D scale: the
    // mesh's box projected by the camera into the canvas plane, kept until
    // the style goes stale. Without a provider or a renderer, the stored
    // box; an object behind the camera gives a null box and keeps it.
    Ogre::AxisAlignedBox objectBounds2D() const;
    void setObjectBounds2D(const Ogre::AxisAlignedBox& bounds) { m_bounds2D = bounds; }

    // Whether the ray through a point of the visible rectangle (0 to 1, y
    // from the top) meets a triangle of the object's mesh, either face, with
    // `transform` applied after the camera's projection (the layer's pick
    // transform of that rectangle). The camera is as the render of that
    // rectangle leaves it: its aspect ratio is the rectangle's. False
    // without a layer, provider, renderer or object, and for a transform
    // that flattens the object. Takes the 3D-engine lock; the hit may lie
    // as far as the camera's far clip distance.
    bool pickPoint(const QPointF& point, const Ogre::Matrix4& transform) const;

    // Archive keys, one per unit ("camera unitr 3D" is the stored spelling).
    static inline const QString key_cameraUnit3D = QStringLiteral("camera unitr 3D");
    static inline const QString key_materialUnit3D = QStringLiteral("material unit 3D");
    static inline const QString key_glowUnit3D = QStringLiteral("glow unit 3D");
    static inline const QString key_shadowUnit3D = QStringLiteral("shadow unit 3D");
    static inline const QString key_focusUnit3D = QStringLiteral("focus blur unit 3D");
    static inline const QString key_gradientUnit3D = QStringLiteral("gradient unit 3D");
    static inline const QString key_maskUnit = QStringLiteral("mask unit");

    // The "style unit 3D" of a layer archive: the camera's archive always;
    // glow, shadow, focus, 3D gradient and mask where the unit archives
    // something (the focus nothing while its blur is off). The material
    // keeps its own archive until it has one.
    QVariantMap serialize() const;
    // Camera, focus and 3D gradient read their entries (an empty one when
    // absent); the mask its entry, or a new mask's values when there is
    // none; glow and shadow only a present entry of the right kind, else
    // they stay as they are. An entry that is no dictionary is logged with
    // its key and counts as absent. Sets the availability flags. The units
    // read with the build version given.
    bool deserialize(const QVariantMap& dict, double buildVersion);

    // ---- Scene and viewport phases ----

    // The style's own scene, made on first need; null while the renderer is
    // unavailable (reading and writing archives needs no engine).
    CGXSceneManager* sceneManager();
    // A render's three phases, all with the render's viewport: begin once,
    // update once per image or tile, end once. Each takes the engine lock.
    void beginUpdateViewport(Ogre::Viewport* viewport);
    void updateViewport(Ogre::Viewport* viewport);
    void endUpdateViewport(Ogre::Viewport* viewport);

    // ---- Export ----
    GX3GlowUnit3D* glowUnit() const { return m_glowUnit.get(); }
    // The mask laid over the rendered object.
    GX3MaskUnit* maskUnit() const { return m_maskUnit.get(); }
    // The glow is replaced whole (undo, style copy-and-apply); each
    // replacement invalidates the style. A null unit is refused.
    void setGlowUnit(std::shared_ptr<GX3GlowUnit3D> unit);
    // The glow, mask, focus or 3D gradient unit when the name is theirs;
    // null for any other.
    std::shared_ptr<GX3Unit> unitNamed(const QString& name) const;
    // Puts a glow, mask, focus or 3D gradient unit in its place; false
    // (nothing changed) for any other unit.
    bool setUnit(const std::shared_ptr<GX3Unit>& unit);
    // Copies of the material, focus, 3D gradient and mask units, in this
    // order, to give this look to other layers; a unit without a copy is
    // left out.
    QList<std::shared_ptr<GX3Unit>> copyEssentialUnits() const;
    // Renders the layer's scene off screen into `pixels`, round(width) x
    // round(height) 8-bit RGBA rows with premultiplied alpha, first row on
    // top; `glowPixels`, when given, receives the glow image of the same
    // size. `scale` is output pixels per document unit; in the layer's
    // depth-map drawing mode the material renders depth instead of shading.
    // Takes the 3D-engine lock. Answers whether it rendered: false without a
    // layer, renderer, target, viewport or camera (buffers untouched), and
    // false when a tile fails (its part of the buffers is cleared).
    bool renderToTextureInRect(const QRectF& rect, float scale, uchar* pixels, uchar* glowPixels);
    // Renders only `part` of that picture (its pixels, first row on top,
    // inside the picture) into buffers of the part's size: the pixels the
    // whole render gives there. False, buffers untouched, for a part outside
    // the picture.
    bool renderPartToTextureInRect(const QRectF& rect, float scale, const QRect& part, uchar* pixels,
                                   uchar* glowPixels);
    // The part of that picture (first row on top) outside which the render
    // leaves every pixel and its glow clear: the object's outline as seen,
    // the wall its shadow falls on, grown by how far the glow, the shadow's
    // and the focus's blurs carry them (with focus blur, every row). All of
    // the picture when that cannot be told (a point at or behind the eye)
    // or the whole picture is drawn on (a mask, a depth map); empty when
    // none of it shows.
    QRect exportReachInRect(const QRectF& rect, float scale);
    // The picture of the layer for the canvas: `rect` in the canvas's pixels
    // (its origin placing the layer as in an export), premultiplied RGBA, first
    // row on top; a null image when nothing could be rendered. Rendered into
    // the style's one screen-sized texture (made larger only for a larger
    // canvas) and read back from the part its viewport covers. The viewport
    // follows the size asked for only when either side differs by more than
    // kScreenViewportSlack pixels, so the picture may be up to that much
    // smaller or larger than `rect`: the canvas layer stretches it over its
    // frame. Sizes beyond kMaxScreenTextureSize render through the export's
    // tiles at their own size.
    static constexpr int kScreenViewportSlack = 30;
    static constexpr int kMaxScreenTextureSize = 4096;
    QImage renderForScreen(const QRectF& rect, float scale);
    // The canvas's picture of the display layer's frame (document points,
    // y up): the frame scaled into pixels, rendered as the screen render.
    QImage renderForCALayer(const QRectF& frame, double scale) override;
    // Export renders use tiles of at most this many pixels a side (tests
    // make it smaller to see seams without huge images).
    void setExportTileSize(int size) { m_exportTileSize = size; }

    // The engine's render targets a render on the main thread leaves (the
    // screen's and the export's, each with its multisampled buffers and its
    // effects' textures) are kept within a budget of their own, process-wide
    // (renderTargetBudget(); one screen target alone would take most of the
    // picture budget the canvas's pictures share): past it, the targets used
    // least recently go, and the next render makes its target again. A
    // document of many 3D layers so holds the targets of the few rendered
    // last, not a set per layer.
    static constexpr qint64 kRenderTargetBudget = qint64(256) << 20;
    static PictureBudget& renderTargetBudget();
    // The bytes the targets hold now (an estimate), and how many times the
    // budget took one.
    qint64 renderTargetBytes() const;
    quint64 releasedRenderTargetCount() const { return m_releasedTargets; }
    // Lets go of both targets now (the budget's call; also for the tests).
    void releaseRenderTargets();
    // Lets go of the export's target now: one sized for the part of one
    // picture a layer reaches serves no other picture.
    void releaseExportTarget();

signals:
    void cacheValidChanged(bool cacheValid);
    void isGlowChanged();
    void dataProviderChanged();
    void cameraDistanceChanged();
    void gradientUnit3DChanged();
    void focusUnitChanged();
    void maskUnitChanged();

private:
    void announcePendingInvalidation();
    void observe(GX3Unit* unit);
    void unobserve(GX3Unit* unit);
    // Puts a replaceable unit in its slot, its changes invalidating the style.
    template <typename Unit>
    void replaceObservedUnit(std::shared_ptr<Unit>& slot, std::shared_ptr<Unit> unit);
    void observeDepth();
    // The screen texture's viewport, made or fitted for a w x h picture;
    // null when the engine gives no texture. Under the engine lock.
    Ogre::Viewport* screenViewport(Ogre::Camera* camera, int w, int h);
    QImage renderThroughExport(const QRectF& rect, float scale);
    static void removeRenderTexture(Ogre::TexturePtr& texture);
    // Lets go of one target: the units that draw through its viewport move
    // off it first. Under the engine lock.
    void releaseRenderTarget(Ogre::TexturePtr& texture, PictureBudgetEntry& entry);
    // Declares (or marks as used) the target just rendered into, on the
    // main thread only: the budget's owners let go on the main thread.
    void declareRenderTarget(const Ogre::TexturePtr& texture, PictureBudgetEntry& entry, qint64& declared);

    QPointer<QObject> m_layer;
    std::shared_ptr<GX3DataProvider3D> m_dataProvider;
    std::shared_ptr<GX3MaterialUnit3D> m_materialUnit;
    std::shared_ptr<GX3CameraUnit3D> m_cameraUnit = std::make_shared<GX3CameraUnit3D>();
    float m_cameraDistance = 0.0f;
    mutable Ogre::AxisAlignedBox m_bounds2D;
    // Whether m_bounds2D holds the projection since the last change, and
    // for which camera aspect.
    mutable bool m_bounds2DCurrent = false;
    mutable double m_bounds2DAspect = 0.0;
    bool m_cacheValid = false;
    // Stale but not yet announced (an object change, see the constructor).
    bool m_invalidationPending = false;
    std::shared_ptr<GX3ShadowUnit3D> m_shadowUnit = std::make_shared<GX3ShadowUnit3D>();
    std::shared_ptr<GX3GlowUnit3D> m_glowUnit = std::make_shared<GX3GlowUnit3D>();
    std::shared_ptr<GX3ObjectUnit3D> m_objectUnit = std::make_shared<GX3ObjectUnit3D>();
    std::shared_ptr<GX3FocusUnit3D> m_focusUnit = std::make_shared<GX3FocusUnit3D>();
    std::shared_ptr<GX3GradientUnit3D> m_gradientUnit3D = std::make_shared<GX3GradientUnit3D>();
    std::shared_ptr<GX3MaskUnit> m_maskUnit = std::make_shared<GX3MaskUnit>();
    QMetaObject::Connection m_depthConnection;
    bool m_isShadowAvailable = false;
    bool m_isGlowAvailable = false;
    bool m_isFocusBlurAvailable = false;
    bool m_isMaskAvailable = false;
    QMetaObject::Connection m_glowSwitch;
    CGXSceneManager* m_sceneManager = nullptr;
    Ogre::TexturePtr m_exportTexture;
    Ogre::TexturePtr m_screenTexture;
    int m_exportTileSize = 2048;
    // The targets' budget entries and the bytes each declared.
    PictureBudgetEntry m_screenBudget{renderTargetBudget()};
    PictureBudgetEntry m_exportBudget{renderTargetBudget()};
    qint64 m_screenBytes = 0;
    qint64 m_exportBytes = 0;
    quint64 m_releasedTargets = 0;
    // A render is under way: its targets stay.
    int m_rendering = 0;
};

#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/ModelProperty.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Layer/GX3LayerArchiveFormat.h"
#include "Sources/Foundation/GXDot.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QImage;
struct Notification;
class GX3DataSource;
class GX3DataProvider2D;
class GX3DataProvider3D;
class GX3StyleUnit2D;
class GX3StyleUnit3D;
class GX3TransformUnit2D;
class GX3TransformUnit3D;

Q_MOC_INCLUDE("Sources/Core3/Content/GX3DataSource.h")
Q_MOC_INCLUDE("Sources/Core3/Layer/GX3DataProvider2D.h")
Q_MOC_INCLUDE("Sources/Core3/Layer/GX3DataProvider3D.h")
Q_MOC_INCLUDE("Sources/Core3/Style2D/GX3StyleUnit2D.h")
Q_MOC_INCLUDE("Sources/Core3/Style3D/GX3StyleUnit3D.h")
Q_MOC_INCLUDE("Sources/Core3/Envelope/GX3TransformUnit2D.h")
Q_MOC_INCLUDE("Sources/Core3/Style3D/GX3TransformUnit3D.h")

// One design layer of a document: its content source, a 2D side (data
// provider with its envelope transform unit, 2D style) and a 3D side (data
// provider, 3D style), of which the 3D flag makes exactly one live; its frame
// on the document, its handles, display settings, colour adjustment, the
// reference size effect sizes are scaled from, a role tag, a title and an
// identifier.
//
// Every property is also a key-value key (inspectors, undo and animation
// write layers by key path). Key-path writes are guarded: a locked layer
// refuses all of them, and a write of nothing is always dropped; direct
// setter calls are not guarded.
//
// The dependent keys originPoint / originPointX / originPointY and
// size / sizeWidth / sizeHeight: a setter of any of them emits the change
// signals of all three, so an observer of one hears writes through the others.
//
// A content change reaches the style in this order: the live data provider,
// for a 3D layer the 3D style's lighting unit, the live style, then the
// preview images.
//
// The archive's versions and keys are GX3LayerArchiveFormat's (also reachable
// as GX3Layer::...). What most callers do not need lives with the layer's
// parts, each a header of its own beside this one: handles and snapping
// (GX3LayerHandles.h), fitting (GX3LayerFitting.h), 3D placement
// (GX3LayerPlacement3D.h), pen paths (GX3LayerPenEditing.h), conversion and
// letters (GX3LayerConversion.h), export pictures (GX3LayerExportImage.h),
// previews (GX3LayerPreviews.h), old archives (GX3LayerArchive.h) and
// external resources (GX3LayerExternalResources.h).
class GX3Layer : public QObject, public KeyPathWriteGuard, public GX3LayerArchiveFormat
{
    Q_OBJECT
    Q_PROPERTY(QString identifier READ identifier NOTIFY identifierChanged)
    Q_PROPERTY(QPointF originPoint READ originPoint WRITE setOriginPoint NOTIFY originPointChanged)
    Q_PROPERTY(double originPointX READ originPointX WRITE setOriginPointX NOTIFY originPointXChanged)
    Q_PROPERTY(double originPointY READ originPointY WRITE setOriginPointY NOTIFY originPointYChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(double sizeWidth READ sizeWidth WRITE setSizeWidth NOTIFY sizeWidthChanged)
    Q_PROPERTY(double sizeHeight READ sizeHeight WRITE setSizeHeight NOTIFY sizeHeightChanged)
    Q_PROPERTY(QSizeF plainSize READ plainSize NOTIFY sizeChanged)
    Q_PROPERTY(double size3DScale READ size3DScale WRITE setSize3DScale NOTIFY sizeChanged)
    Q_PROPERTY(bool mantainAspectRatio READ mantainAspectRatio NOTIFY is3DChanged)
    Q_PROPERTY(double effectsScaleFactor READ effectsScaleFactor NOTIFY sizeChanged)
    Q_PROPERTY(bool is3D READ is3D WRITE set3D NOTIFY is3DChanged)
    Q_PROPERTY(bool isColorized READ isColorized NOTIFY colorAdjustmentChanged)
    Q_PROPERTY(float depthMapMin READ depthMapMin WRITE setDepthMapMin NOTIFY depthMapRangeChanged)
    Q_PROPERTY(float depthMapMax READ depthMapMax WRITE setDepthMapMax NOTIFY depthMapRangeChanged)
    Q_PROPERTY(QList<GXDot> rectTransformDots READ rectTransformDots NOTIFY rectTransformDotsChanged)
    Q_PROPERTY(GX3DataSource* dataSource READ dataSource NOTIFY dataSourceReplaced)
    Q_PROPERTY(GX3DataSource* textDataSource READ textDataSource NOTIFY dataSourceReplaced)
    Q_PROPERTY(QObject* dataProvider READ dataProviderObject NOTIFY membersChanged)
    Q_PROPERTY(GX3DataProvider2D* dataProvider2D READ dataProvider2D NOTIFY membersChanged)
    Q_PROPERTY(GX3DataProvider3D* dataProvider3D READ dataProvider3D NOTIFY membersChanged)
    Q_PROPERTY(QObject* styleUnit READ styleUnitObject NOTIFY membersChanged)
    Q_PROPERTY(GX3StyleUnit2D* styleUnit2D READ styleUnit2D NOTIFY membersChanged)
    Q_PROPERTY(GX3StyleUnit3D* styleUnit3D READ styleUnit3D NOTIFY membersChanged)
    Q_PROPERTY(QObject* transformUnit READ transformUnitObject NOTIFY membersChanged)
    Q_PROPERTY(GX3TransformUnit2D* transformUnit2D READ transformUnit2D NOTIFY membersChanged)
    Q_PROPERTY(GX3TransformUnit3D* transformUnit3D READ transformUnit3D NOTIFY membersChanged)
    Q_PROPERTY(bool cacheValid READ cacheValid)
    Q_PROPERTY(bool isGlowAvailable READ isGlowAvailable)
    GX_MODEL_OBJECT(GX3Layer)

public:
    // Role tags.
    static constexpr qint64 kTagBackgroundLayer = 100;
    static constexpr qint64 kTagScreenLayer = 101;
    static constexpr qint64 kTagConvertedPictureLayer = 102;
    static constexpr qint64 kTagDefaultTextLayer = 103;

    // Keys of the preview cache.
    static inline const QString key_layerPreview = QStringLiteral("layerPreview");
    static inline const QString key_touchBar = QStringLiteral("touchBar");

    // The plain properties; the archived ones are written, read and
    // announced through modelProperties(). The signal of each is
    // <name>Changed. Setters store and announce a change only, unless said
    // otherwise below.
    GX_PROPERTY(qint64, tag, tag, setTag, 0, key_layerTag, ModelProperty::Archived)
    GX_PROPERTY(QString, title, title, setTitle, QString(), key_layerTitle, ModelProperty::Archived)
    GX_PROPERTY_CUSTOM(double, angle, angle, setAngle, 0.0, key_layerAngle, ModelProperty::Archived)
    GX_PROPERTY(bool, flipX, flipX, setFlipX, false, key_layerFlipX, ModelProperty::Archived)
    GX_PROPERTY(bool, flipY, flipY, setFlipY, false, key_layerFlipY, ModelProperty::Archived)
    GX_PROPERTY(bool, visible, isVisible, setVisible, true, key_layerVisible, ModelProperty::Archived)
    GX_PROPERTY_CUSTOM(double, opacity, opacity, setOpacity, 1.0, key_layerOpacity, ModelProperty::Archived)
    GX_PROPERTY(qint64, compositeOperation, compositeOperation, setCompositeOperation, 0,
                key_layerCompositeOperation, ModelProperty::Archived)
    GX_PROPERTY(bool, locked, isLocked, setLocked, false, key_layerLocked, ModelProperty::Archived)
    // The colour adjustment as stored; written in single precision.
    GX_PROPERTY_CUSTOM(double, hueAngle, hueAngle, setHueAngle, 0.0, key_styleHueAngle,
                       ModelProperty::Archived | ModelProperty::SinglePrecision)
    GX_PROPERTY_CUSTOM(double, colorSaturation, colorSaturation, setColorSaturation, 1.0, key_styleColorSaturation,
                       ModelProperty::Archived | ModelProperty::SinglePrecision)
    GX_PROPERTY_CUSTOM(double, colorBrightness, colorBrightness, setColorBrightness, 0.0, key_styleColorBrightness,
                       ModelProperty::Archived | ModelProperty::SinglePrecision)
    GX_PROPERTY(bool, colorize, colorize, setColorize, false, key_styleColorize, ModelProperty::Archived)
    // What an export draws (kDrawingMode...); not archived.
    GX_PROPERTY(qint32, drawingMode, drawingMode, setDrawingMode, 0, QString(), ModelProperty::NoFlags)

public:

    // A bare layer: field defaults, no content source, providers, styles or
    // handles. Usable after init2D(), init3D(), set3D() or deserialize().
    explicit GX3Layer(QObject* parent = nullptr);
    // Detaches both styles from the layer and ends the observations of the
    // content source.
    ~GX3Layer() override;

    // ---- Creation, copying, switching ---------------------------------------

    // Creates the missing members of a side (a 2D side always gets a fresh
    // transform unit), then makes that side live.
    void init2D();
    void init3D();
    void set3D(bool is3D);
    bool is3D() const;

    // An archive round trip: same identifier, members rebuilt from their
    // archives, only the live side. Null (logged) when the archive does not
    // read back.
    std::unique_ptr<GX3Layer> copy() const;
    void cleanUp() {}

    // The default text layer of a new document, tag 103: centred, covering a
    // quarter of the document's area with the proportions of its text.
    static std::unique_ptr<GX3Layer> defaultLayer3D(bool is3D, const QSizeF& docSize);
    // The same layout around a given content in place of the default text.
    static std::unique_ptr<GX3Layer> defaultLayer3D(bool is3D, const QSizeF& docSize,
                                                    std::shared_ptr<GX3DataSource> source);
    // A 3D text layer at the origin, 90 % of the document wide.
    static std::unique_ptr<GX3Layer> defaultLayer3DByDocSize(const QSizeF& docSize);
    // "Text" with defaultStringAttributes().
    static AttributedString defaultAttributedString();
    static AttributedString defaultAttributedString(const QString& string, double fontSize);
    // defaultStringAttributesWithFontSize(30).
    static QVariantMap defaultStringAttributes();
    // Font ("Helvetica-Bold", else "Marker Felt", else the system font),
    // left-aligned paragraph, the text colour for new text.
    static QVariantMap defaultStringAttributesWithFontSize(double fontSize);

    // ---- Archive ------------------------------------------------------------

    // The layer dictionary, with the build version as "layer version".
    QVariantMap serialize() const;
    QVariantMap serializeWithBundleVersion(double version) const;
    // Reads a layer dictionary into a layer fresh from the constructor.
    bool deserialize(const QVariantMap& dictionary, double buildVersion);
    // deserialize(dictionary, version) with the archive's "layer version",
    // or documentVersion_3_0 when it has none.
    bool deserialize(const QVariantMap& dictionary);

    // ---- Identity and content -------------------------------------------------

    // Made (a new UUID text) on first request when empty.
    QString identifier() const;
    void generateIdentifier();
    // Stores an identifier as read from an archive; empty means "make one on
    // first request".
    void setIdentifier(const QString& identifier);

    GX3DataSource* dataSource() const;
    std::shared_ptr<GX3DataSource> sharedDataSource() const;
    // Replaces the content source (null for none) and hands it to the
    // providers; a picture never reaches the 3D side. A 3D layer keeps its
    // displayed size.
    void setDataSource(std::shared_ptr<GX3DataSource> source);
    // The content source when it is text, else null.
    GX3DataSource* textDataSource() const;
    void setTextDataSource(std::shared_ptr<GX3DataSource> source) { setDataSource(std::move(source)); }
    // A content source made from its archive (the "data source" dictionary
    // of a layer archive of the current format); null when it does not read.
    static std::shared_ptr<GX3DataSource> dataSourceFromArchive(const QVariantMap& sourceDictionary);
    // The content source's change notification: drops the preview images.
    void dataSourceChanged(const Notification& notification);

    // ---- Members --------------------------------------------------------------

    // The live provider / style / transform unit as plain objects (the 2D or
    // 3D class, by is3D()).
    QObject* dataProviderObject() const;
    QObject* styleUnitObject() const;
    QObject* transformUnitObject() const;

    GX3DataProvider2D* dataProvider2D() const;
    GX3DataProvider3D* dataProvider3D() const;
    GX3StyleUnit2D* styleUnit2D() const;
    GX3StyleUnit3D* styleUnit3D() const;
    // Stores the style and gives it the 3D provider.
    void setStyleUnit3D(std::shared_ptr<GX3StyleUnit3D> style);
    std::shared_ptr<GX3DataProvider2D> sharedDataProvider2D() const;
    std::shared_ptr<GX3DataProvider3D> sharedDataProvider3D() const;
    std::shared_ptr<GX3StyleUnit2D> sharedStyleUnit2D() const;
    std::shared_ptr<GX3StyleUnit3D> sharedStyleUnit3D() const;

    // The providers' transform units; null without that provider.
    GX3TransformUnit2D* transformUnit2D() const;
    GX3TransformUnit3D* transformUnit3D() const;
    // Passed to the provider; ignored without it.
    void setTransformUnit2D(std::shared_ptr<GX3TransformUnit2D> unit);
    void setTransformUnit3D(std::shared_ptr<GX3TransformUnit3D> unit);

    // The handles: eight for a 2D layer, four corners for a 3D layer.
    QList<GXDot> rectTransformDots() const;
    // Cursor of the handle enumeration.
    quint64 iEnumerator() const;
    quint64 jEnumerator() const;
    void setEnumerators(quint64 i, quint64 j);

    // ---- Frame ----------------------------------------------------------------

    QPointF originPoint() const;
    void setOriginPoint(const QPointF& point);
    double originPointX() const;
    double originPointY() const;
    void setOriginPointX(double x);
    void setOriginPointY(double y);

    double angle() const { return m_angle; }
    // Kept in (-360, 360); a 3D layer's style redraws.
    void setAngle(double angle);

    // 2D: the stored size; 3D: the 3D object's extent times size3DScale().
    QSizeF size() const;
    // The stored size.
    QSizeF plainSize() const;
    // 2D: records the height meter, then stores the size. 3D: rescales the
    // object to the diagonal of the requested size.
    void setSize(const QSizeF& size);
    double sizeWidth() const { return size().width(); }
    double sizeHeight() const { return size().height(); }
    // The other side follows the stored aspect ratio on a 3D layer.
    void setSizeWidth(double width);
    void setSizeHeight(double height);
    // YES exactly for a 3D layer.
    bool mantainAspectRatio() const;
    // Stores the origin, then setSize() with each side at least 0.1.
    void setBoundsWithoutBinding(const QRectF& bounds);
    QSizeF rotatedSize() const;

    double size3DScale() const;
    void setSize3DScale(double scale);

    // Records the reference size once, and only for a layer with content:
    // the height for text, the diagonal otherwise.
    void setHeightMeter(double height, double width);
    // The stored reference size; -1 (or anything at or below 0) when unset.
    double heightMeter() const;
    // Stores the reference size as read from an archive.
    void setStoredHeightMeter(double heightMeter);
    // Current size relative to the reference size; 1 while it is unset.
    // The growth of the frame under a 2D envelope does not count.
    double effectsScaleFactor() const;
    // The stored size without the growth of the 2D envelope along the side
    // it bends (the size itself for a layer without one).
    QSizeF unbentSize() const;

    // ---- Display ----------------------------------------------------------------

    double opacity() const { return m_opacity; }
    // Clamped above at 1; there is no lower bound.
    void setOpacity(double opacity);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }
    void toggleFlipX() { setFlipX(!m_flipX); }
    void toggleFlipY() { setFlipY(!m_flipY); }
    float depthMapMin() const;
    float depthMapMax() const;
    void setDepthMapMin(float value);
    void setDepthMapMax(float value);

    // The colour adjustment. On the background layer (tag 100, 2D, style
    // colourising with a solid colour) these are views of the style's
    // colourise colour and the layer's own fields stay untouched.
    double hueAngle() const;
    void setHueAngle(double hue);
    double colorSaturation() const;
    void setColorSaturation(double saturation);
    double colorBrightness() const;
    void setColorBrightness(double brightness);
    // The stored fields, whatever the background rule shows.
    double storedHueAngle() const { return m_hueAngle; }
    double storedColorSaturation() const { return m_colorSaturation; }
    double storedColorBrightness() const { return m_colorBrightness; }
    // Whether the stored adjustment changes anything (compared exactly).
    bool isColorized() const;

    // The live style's glow.
    bool isGlowAvailable() const;

    // ---- Cache ------------------------------------------------------------------

    // The live style's flag; false without a style.
    bool cacheValid() const;
    // The live style's invalidation.
    void setCacheInvalidate();

    // Preview images by key (key_layerPreview, key_touchBar); safe from any
    // thread. A missing image is a null QImage.
    QImage cachedPreviewImage(const QString& key) const;
    void storePreviewImage(const QString& key, const QImage& image);
    // Drops the layers-panel preview (content replaced or changed).
    void invalidatePreviewImage();
    // Drops the touch-bar preview (a style's cache was invalidated).
    void invalidateTouchBarPreviewImage();

    // ---- Key-path guard ---------------------------------------------------------

    // False for a write of nothing and for every write while locked.
    bool acceptsKeyPathWrite(const QString& keyPath, const QVariant& value) const override;

    // ---- Geometry, coordinate spaces, handles and snapping ----
    //
    // Document coordinates: points, origin at the document's lower-left
    // corner, y up. Layer space: the unrotated, unmirrored frame from (0, 0)
    // to (width, height); outlines, handles and envelope dots live in it. The
    // frame turns clockwise by `angle` about its centre and mirrors about its
    // centre lines (flipX, flipY).
    //
    // Outlines come back as BezierPath / GXBezierPathArray (named here by
    // their elaborated names; include Platform/Graphics/BezierPath.h and
    // Sources/Foundation/GXBezierPathArray.h to use them), the transform as a
    // QTransform (include <QTransform>).
    Q_PROPERTY(QPointF centerPoint READ centerPoint WRITE setCenterPoint NOTIFY centerPointChanged)
    Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds NOTIFY boundsChanged)
    Q_PROPERTY(QRectF boundsInDocCoordinats READ boundsInDocCoordinats NOTIFY docCoordinatsChanged)
    Q_PROPERTY(double normalizeAngle READ normalizeAngle NOTIFY angleChanged)
    Q_PROPERTY(double angleFlippedX READ angleFlippedX NOTIFY angleChanged)
    Q_PROPERTY(double angleFlippedY READ angleFlippedY NOTIFY angleChanged)

    // origin + size / 2; the setter moves the origin and keeps the size. A
    // centre that would leave the origin not finite is refused (logged).
    QPointF centerPoint() const;
    void setCenterPoint(const QPointF& point);
    // {originPoint, size}. The setter goes through setSize() (with its side
    // effects: height meter, 3D rescale) first, then stores the origin; a
    // rectangle that is not finite is refused (logged), the frame unchanged.
    QRectF bounds() const;
    void setBounds(const QRectF& bounds);

    // The angle in [0, 360), truncated to tenths of a degree; 0 for an angle
    // that is not a finite number.
    double normalizeAngle() const;
    // The negated angle brought into [0, 360) (the angle after a mirror).
    double angleFlippedX() const;
    double angleFlippedY() const;

    // Boxed-value helpers, callable by name (undo, drag bookkeeping).
    // origin + delta.
    Q_INVOKABLE QPointF originWithAddPoint(const QPointF& delta) const;
    // Per axis: the position's component where axis > 0, else the origin's.
    Q_INVOKABLE QPointF originWithPosition(const QPointF& position, const QPointF& axis) const;
    // Per axis: the given component where axis > 0, else the layer's.
    Q_INVOKABLE QSizeF sizeWithValue(const QSizeF& size, const QPointF& axis) const;
    // The bounds mirrored about a vertical (X) or horizontal (Y) line
    // through the centre; the size stays.
    Q_INVOKABLE QRectF boundsReflectedXAboutCenter(const QPointF& center) const;
    Q_INVOKABLE QRectF boundsReflectedYAboutCenter(const QPointF& center) const;
    Q_INVOKABLE QRectF boundsReflectedXAxis(bool xAxis, const QPointF& center) const;
    // The bounds as fractions of the rectangle: ((origin − R.origin) / R.size,
    // size / R.size). A side of R that is zero or not finite gives 0 for the
    // two components along it.
    Q_INVOKABLE QRectF relatedBoundsInRect(const QRectF& rect) const;

    // Layer space → document coordinates: about the frame centre mirror,
    // then turn clockwise by the angle, then move by the origin.
    QTransform layerAffineTransform() const;
    // A document point in layer space, the mirror flags ignored / applied.
    // The way back uses normalizeAngle() (tenths of a degree).
    QPointF convertWithoutFlipsFromDocPoint(const QPointF& point) const;
    QPointF convertFromDocPoint(const QPointF& point) const;
    // The frame rectangle carried into document coordinates (a quadrilateral
    // for a rotated layer). Empty for a frame that is not finite (a 3D object
    // without bounds): such a frame covers no point.
    class BezierPath bezierPathInDocCoordinats() const;
    // Bounds of that path; the zero rectangle when it is empty.
    QRectF boundsInDocCoordinats() const;
    // A copy of the live provider's outlines at the layer size carried into
    // document coordinates (the provider's caches are not touched). Empty
    // when the live provider has no outlines to give.
    class GXBezierPathArray bezierPathArrayInDocCoordinats() const;
    // The bounding path of the live provider's current outlines; nothing
    // when there are none.
    std::optional<class BezierPath> boundPath() const;

    Q_SIGNAL void centerPointChanged();
    Q_SIGNAL void boundsChanged();
    // Origin, size, angle or a mirror flag changed.
    Q_SIGNAL void docCoordinatsChanged();

    // ---- Extents, fitting, document-size scaling and 3D placement ----
    Q_PROPERTY(QRectF extentBound READ extentBound)
    Q_PROPERTY(QRectF extentBoundForFittingToDoc READ extentBoundForFittingToDoc)
    Q_PROPERTY(QRectF extentBoundForResizingDoc READ extentBoundForResizingDoc)

    // A layer that stands in for content still to come; it stretches with
    // the document like the background layer.
    static constexpr qint64 kTagPlaceholderLayer = 104;

    // Keys of the document-size change handed to allParametresScaleWithInfo()
    // and moveAfterChangeDocSizeWithInfo(): the two sizes as size strings
    // ("{w, h}") and the scale min(new w / old w, new h / old h).
    static inline const QString key_oldDocSize = QStringLiteral("oldDocSize");
    static inline const QString key_newDocSize = QStringLiteral("newDocSize");
    static inline const QString key_scale = QStringLiteral("scale");

    // What the layer draws in layer space, unrotated: the outline (or the
    // picture's rectangle) with the strokes; with shadowing also the glow and
    // the drop shadow grown evenly on all sides (a 3D layer: doubled about
    // its centre). The live provider, shadowing unless the 2D style's
    // shadowState is 2 (a layer without a 2D style shadows), the layer angle.
    QRectF extentBound() const;
    // `provider` is a 2D or 3D data provider (the live one is
    // dataProviderObject()). The symmetric flag and the angle are accepted
    // for the callers' sake and change nothing.
    QRectF extentBound(QObject* provider, bool shadowing, double angle) const;
    QRectF extentBound(QObject* provider, bool shadowing, bool simmetricShadow, double angle) const;
    // The rectangle fitting places into a target: layer space for a 2D layer
    // (strokes, glow, the drop shadow in its direction and the opposite
    // one, so that the layer stays centred); a 3D layer's frame in document
    // coordinates.
    QRectF extentBoundForFittingToDoc() const;
    QRectF extentBoundForFittingToDoc(QObject* provider) const;
    // What the layer covers on the document, after rotation and mirroring:
    // strokes (whether on or not), the drop shadow in its direction, glow.
    QRectF extentBoundForResizingDoc() const;

    // ---- Anchored content edits and pen-path editing ----

    // Anchored edits: each stores its value in a member and then moves or
    // resizes the frame so that an anchor stays where it was. Inspectors,
    // undo and animation write them by these keys, so a locked layer refuses
    // them like any key-path write.
    Q_PROPERTY(AttributedString textUpdateBound READ textUpdateBound WRITE setTextUpdateBound
                   NOTIFY textUpdateBoundChanged)
    Q_PROPERTY(float transformFactor1UpdateBound READ transformFactor1UpdateBound
                   WRITE setTransformFactor1UpdateBound NOTIFY transformFactor1UpdateBoundChanged)
    Q_PROPERTY(float transformFactor2UpdateBound READ transformFactor2UpdateBound
                   WRITE setTransformFactor2UpdateBound NOTIFY transformFactor2UpdateBoundChanged)
    Q_PROPERTY(float transformFactor1UpdateBound2D READ transformFactor1UpdateBound2D
                   WRITE setTransformFactor1UpdateBound2D NOTIFY transformFactor1UpdateBound2DChanged)
    Q_PROPERTY(float depth3DCentered READ depth3DCentered WRITE setDepth3DCentered NOTIFY depth3DCenteredChanged)
    Q_PROPERTY(float thickness3DCentered READ thickness3DCentered WRITE setThickness3DCentered
                   NOTIFY thickness3DCenteredChanged)
    Q_PROPERTY(float cameraDistance READ cameraDistance WRITE setCameraDistance NOTIFY cameraDistanceChanged)
    Q_PROPERTY(QVariant rotate3DState READ rotate3DState WRITE setRotate3DState NOTIFY rotate3DStateChanged)
    Q_PROPERTY(QSizeF sizeCentered READ sizeCentered WRITE setSizeCentered NOTIFY sizeChanged)

    // The text source's text; empty on a layer without text.
    AttributedString textUpdateBound() const;
    // 3D: the object keeps its place (only horizontally, for centred text)
    // and the camera distance is written back. 2D: the frame scales with the
    // outline and keeps its lower-left corner (left-aligned text), its right
    // edge and vertical centre (right-aligned) or its centre (otherwise).
    void setTextUpdateBound(const AttributedString& text);
    // The 3D envelope's factors; 0 without a 3D provider. Setting one keeps
    // the 3D object in place.
    float transformFactor1UpdateBound() const;
    void setTransformFactor1UpdateBound(float factor);
    float transformFactor2UpdateBound() const;
    void setTransformFactor2UpdateBound(float factor);
    // The 2D envelope's first factor; 0 without a 2D transform unit. Setting
    // it re-fits the frame to the envelope's growth about the edge or centre
    // line the envelope keeps.
    float transformFactor1UpdateBound2D() const;
    void setTransformFactor1UpdateBound2D(float factor);
    // The 3D provider's depth; 0 without one. Setting it keeps the centre of
    // centred text and the right edge of right-aligned text.
    float depth3DCentered() const;
    void setDepth3DCentered(float depth);
    // The 3D provider's thickness; 0 without one. Setting it keeps the centre.
    float thickness3DCentered() const;
    void setThickness3DCentered(float thickness);
    // The 3D style's camera distance; 0 without a 3D style. Setting it clamps
    // to at least 0.5 and keeps the frame's size while the perspective changes.
    float cameraDistance() const;
    void setCameraDistance(float distance);
    // The 3D camera's position and orientation, boxed
    // (ValueAdditions::valuewithPosition); empty without a 3D style. Setting
    // it on a 3D layer turns the view and keeps the object in place; a value
    // that does not unbox is ignored.
    QVariant rotate3DState() const;
    void setRotate3DState(const QVariant& state);
    // The size; setting it keeps the centre.
    QSizeF sizeCentered() const { return size(); }
    void setSizeCentered(const QSizeF& size);

    Q_SIGNAL void textUpdateBoundChanged();
    Q_SIGNAL void transformFactor1UpdateBoundChanged();
    Q_SIGNAL void transformFactor2UpdateBoundChanged();
    Q_SIGNAL void transformFactor1UpdateBound2DChanged();
    Q_SIGNAL void depth3DCenteredChanged();
    Q_SIGNAL void thickness3DCenteredChanged();
    Q_SIGNAL void cameraDistanceChanged();
    Q_SIGNAL void rotate3DStateChanged();

    // The canvas's display layer of a 2D layer, made in `parent` at z
    // position `position` (the visible rectangle is the canvas's, in
    // document units). Null for a 3D layer: its display layer comes from
    // the 3D engine.
    class CALayer* makeCALayer(const QRectF& visibleRect, class CALayer* parent, double position);

signals:
    void identifierChanged();
    void originPointChanged();
    void originPointXChanged();
    void originPointYChanged();
    void sizeChanged();
    void sizeWidthChanged();
    void sizeHeightChanged();
    void is3DChanged();
    void colorAdjustmentChanged();
    void depthMapRangeChanged();
    void rectTransformDotsChanged();
    // The content source was replaced (not: its content changed).
    void dataSourceReplaced();
    // A provider, style or transform unit was created or replaced.
    void membersChanged();

private:
    void create2DMembers();
    void create3DMembers();
    void setRectTransformDots(std::initializer_list<qint64> orientations);
    void contentCacheValidChanged(QObject* sender);
    void emitOriginChanged();
    void emitSizeChanged();
    void emitColorAdjustmentChanged(void (GX3Layer::*signal)());
    // Whether the background rule applies (colour adjustment shows the
    // style's colourise colour).
    bool showsColorizeColor() const;
    // The layer's fields other than the plain properties: members, frame,
    // handles, locks, caches, observations. The layer's parts reach them.
    struct Private;
    std::unique_ptr<Private> d;
    friend struct GX3LayerArchive; friend struct GX3LayerConversion; friend struct GX3LayerExport;
    friend struct GX3LayerExternalResources; friend struct GX3LayerFitting; friend struct GX3LayerHandles;
    friend struct GX3LayerPen; friend struct GX3LayerPlacement3D; friend struct GX3LayerPreviews;
    friend class GX3LayerTouchBarPreviewJob;

    // A layer-space vector as a displacement on the page under the layer's
    // angle and mirror flags (turned clockwise by the angle, by minus the
    // angle when exactly one flip is set, then mirrored).
    QPointF docDisplacementForLayerVector(const QPointF& vector) const;
    // Whether origin, size and angle are finite numbers.
    bool hasFiniteFrame() const;
    // The size of the axis-aligned box around the turned frame.
    QSizeF turnedFrameSize() const;
    // The live 2D envelope's grid when its kind has one (made on first
    // request), else null.
    class GXSplines* envelopeGrid() const;

    // Relays changes of origin, size, angle and flips to the derived keys
    // (centerPoint, bounds, boundsInDocCoordinats), connected as the layer
    // is constructed.
    struct GeometryKeyRelay
    {
        explicit GeometryKeyRelay(GX3Layer* layer);
    };
    GeometryKeyRelay m_geometryKeyRelay{this};

    // The 3D frame's size as the extents use it: the displayed size, or
    // none for an object without finite bounds.
    QSizeF frameSize3D() const;

};

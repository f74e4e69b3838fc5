#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/ModelProperty.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Layer/GX3LayerArchiveFormat.h"
#include "Sources/Foundation/GXDot.h"

#include <OgrePrerequisites.h>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <limits>
#include <functional>
#include <memory>
#include <optional>

class QImage;
struct Notification;
class GX3DataSource;
struct GX3LayerExternalResourceInputs;
class GX3LayerTouchBarPreviewJob;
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
// The archive's versions and old keys are GX3LayerArchiveFormat's (also
// reachable as GX3Layer::...), the external resource inputs live in
// GX3LayerExternalResources.h and the thumbnail job in
// GX3LayerPreviewJob.h.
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

    // Archive keys of the layer dictionary.
    static inline const QString key_layerVersion = QStringLiteral("layer version");
    static inline const QString key_layerOrigin = QStringLiteral("layer origin");
    static inline const QString key_layerSize = QStringLiteral("layer size");
    static inline const QString key_size3DScale = QStringLiteral("layer size3DScale");
    static inline const QString key_is3D = QStringLiteral("layer is3D");
    static inline const QString key_layerAngle = QStringLiteral("layer angle");
    static inline const QString key_layerFlipX = QStringLiteral("layer flip x");
    static inline const QString key_layerFlipY = QStringLiteral("layer flip y");
    static inline const QString key_layerVisible = QStringLiteral("layer visible");
    static inline const QString key_layerOpacity = QStringLiteral("layer opacity");
    static inline const QString key_layerCompositeOperation = QStringLiteral("layer composite operation");
    static inline const QString key_layerTag = QStringLiteral("layer tag");
    static inline const QString key_layerLocked = QStringLiteral("layer locked");
    static inline const QString key_dataSource = QStringLiteral("data source");
    static inline const QString key_layerIdentifier = QStringLiteral("layer identifier");
    static inline const QString key_layerTitle = QStringLiteral("layer title");
    static inline const QString key_styleUnit = QStringLiteral("style unit");
    static inline const QString key_styleUnit3D = QStringLiteral("style unit 3D");
    static inline const QString key_dataProvider2D = QStringLiteral("dataProvider 2D");
    static inline const QString key_dataProvider3D = QStringLiteral("dataProvider 3D");
    static inline const QString key_styleHueAngle = QStringLiteral("hue angle");
    static inline const QString key_styleColorBrightness = QStringLiteral("color brightness");
    static inline const QString key_styleColorSaturation = QStringLiteral("color saturation");
    static inline const QString key_styleColorize = QStringLiteral("colorize");
    static inline const QString key_layerHeightMeter = QStringLiteral("Height Meter");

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
    double effectsScaleFactor() const;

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

    // ---- Archive of every version ----

    // deserialize(dictionary, version) with the archive's "layer version",
    // or documentVersion_3_0 when it has none.
    bool deserialize(const QVariantMap& dictionary);
    // The reader of the oldest format: always a 2D layer.
    bool loadDataVersion2(const QVariantMap& dictionary);
    // No archive leads here; answers false.
    bool loadDataVersion1(const QVariantMap& dictionary);
    // A bare layer that then reads the property list (XML or binary) with
    // deserialize(dictionary). The layer comes back also when the data is
    // no layer archive or reading failed (both logged), in whatever state
    // reading left it.
    static std::unique_ptr<GX3Layer> initWithData(const QByteArray& data);
    // Reads the layer file at the path (a folder whose member "layer" holds
    // an archive) into the layer with deserialize(dictionary). False, the
    // layer untouched, without a layer, a folder, that member or a property
    // list dictionary in it.
    static bool loadFromFile(const QString& path, GX3Layer* layer);

    // ---- External resources ----

    // What the layer's members name outside the document, as plain values
    // (GX3LayerExternalResources.h).
    using ExternalResourceInputs = GX3LayerExternalResourceInputs;

    // Appends the files the layer refers to outside the document, in the
    // order the document copies them into its package: references as the
    // units hold them, composition files and fonts by absolute path.
    // Duplicates stay; nothing already in the list is touched. A reference
    // that would lead out of the known folders (the content library, the
    // container's resources, the picture's package) is left out and logged:
    // documents are outside input, and what is listed here gets copied.
    void collectExternalResourcesToArray(QStringList& resources) const;
    ExternalResourceInputs externalResourceInputs() const;
    static void collectExternalResources(const ExternalResourceInputs& inputs, QStringList& resources);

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

    // ---- Handles ----
    //
    // The rectangle handles (eight for 2D in the order 20, 24, 33, 34, 5, 9,
    // 6, 10; the corners 5, 9, 6, 10 for 3D) and, for a spline envelope, the
    // grid's dots (orientation with DT_SPLINE, tag = point index). All in
    // layer space.

    // Handles for any rectangle: 5, 9, 6, 10, then 20, 24, 33, 34 unless only
    // the corners are asked for; offset by the rectangle's origin; tag 0.
    static QList<GXDot> dotsForRect(const QRectF& rect, bool cornerDotsOnly);
    // Sets the point of every rectangle handle from the current size.
    void updateRectTransformDots();
    // The first rectangle handle of that orientation.
    std::optional<GXDot> rectTransformDotWithOrientation(qint64 orientation) const;
    // One inner list: the refreshed rectangle handles, then for a spline
    // envelope (kinds 18 to 22) the grid's dots (the grid is made at the
    // layer's size when the envelope has none yet).
    QList<QList<GXDot>> transformDotList();
    // Both reset the cursors (iEnumerator, jEnumerator) to 0.
    void beginTransformDotEnum();
    void endTransformDotEnum();
    // The next handle of a fresh transformDotList(); nothing after the last
    // one, until beginTransformDotEnum(). One enumeration per layer at a time.
    std::optional<GXDot> nextTransformDotEnum();
    // First handle in enumeration order with that orientation (and tag):
    // rectangle handles win over grid dots.
    std::optional<GXDot> dotWithOrientation(qint64 orientation);
    std::optional<GXDot> dotWithOrientation(qint64 orientation, qint64 tag);
    // Hands a dragged grid dot to the 2D envelope; its verdict (false
    // without a 2D provider, unit or grid).
    bool setDot(const GXDot& dot);
    // setDot() with a copy of the dot placed at the point (layer space); the
    // handle objects are not changed.
    void placeDot(const GXDot& dot, const QPointF& point);
    // setDot(), then normalizeBounds().
    void setTransformDot(const GXDot& dot);
    // There is no single transform dot: always nothing.
    std::optional<GXDot> transformDot() const { return std::nullopt; }
    // Guide lines and handle lines of the 2D envelope's grid for its kind;
    // nothing for kinds without a grid or without a 2D provider.
    std::optional<class BezierPath> additionalSplineLines();
    std::optional<class BezierPath> additionalControlSplineLines();
    // The area (layer space) in which a click grabs the envelope: nothing for
    // a 3D layer; for kind 21 the band of character boxes along the line;
    // otherwise the grid's pick area for its kind (nothing without a grid).
    std::optional<class BezierPath> pickedArea();
    // No handle points to the centre: always 0.
    qint64 orientationToCenterForPoint(const QPointF&) const { return 0; }

    // ---- Snapping ----
    //
    // The edges of the axis-aligned box around the rotated frame, and the
    // frame centre. Empty lists for a frame that is not finite.
    QList<double> snapArrayX() const;
    QList<double> snapArrayY() const;
    QList<double> snapArrayCentersX() const;
    QList<double> snapArrayCentersY() const;

    // ---- Frame normalisation ----
    //
    // Re-fits the frame to the outline of a spline-transformed layer (or of a
    // pen path) without moving the drawing on the page, and moves the
    // envelope dots along. Nothing for other layers. A fit that would give a
    // size or origin that is not finite is refused (logged), frame unchanged.
    void normalizeBounds();
    // Pen-path layers: after the path changed, the frame takes the new path
    // bounds at the old path-to-frame scale, centred where the new content
    // centre lies on the page. `oldSourceRect` is what the path occupied
    // before (path coordinates); an empty one places the frame at the path's
    // own bounds as a document position.
    void normalizeBoundsUsingOldSourceRect(const QRectF& oldSourceRect);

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

    // Places and sizes the layer so that extentBoundForFittingToDoc() fills
    // the target, in at most 10 passes. Observers see one change from the
    // old bounds to the new ones. Always true.
    bool fitMeToRect(const QRectF& target, double accuracy);
    // Resizes to a frame (the canvas's handles): the envelope dots follow;
    // a layer laid along a line is refitted through a copy without fill
    // effects.
    void setBoundsWithRecalculateDots(const QRectF& frame);
    // A picture layer inside a rectangle: scaled down and centred when the
    // picture is larger, else centred at the picture's own size. Nothing
    // without a picture.
    void setBestImageBoundsForRect(const QRectF& rect);
    // The document changed size: the layer keeps its place relative to the
    // document centre, scaled by the change's scale, and so do its effects;
    // the background and placeholder layers stretch with the document.
    void allParametresScaleWithInfo(const QVariantMap& info);
    // The document changed size without scaling: the layer keeps its place
    // relative to the document centre.
    void moveAfterChangeDocSizeWithInfo(const QVariantMap& info);

    // ---- 3D placement and picking ----

    // The world matrix of the 3D object for a view of aspect ratio `aspect`
    // (width / height) at `scale`: the object scaled by size3DScale * scale
    // in x and y, mirrored and turned (clockwise by the angle) about its box
    // centre, its box minimum on the origin times `scale`; in view units
    // (a document x over 384 * aspect, a y over 384). Holds the 3D-engine
    // lock while it reads the style.
    Ogre::Matrix4 layerTransform(double aspect, float scale) const;
    // The object's box as the layer scales and mirrors it; a 2D layer
    // answers the engine's default (null) box.
    Ogre::AxisAlignedBox center3DBounds() const;
    // Where the object's own origin lies in document coordinates; zero for
    // a 2D layer.
    Ogre::Vector3 center3D() const;
    // The centre of the placed object's box in document coordinates; zero
    // for a 2D layer, infinite for an infinite box.
    Ogre::Vector3 center2D() const;
    // Whether a document point hits the 3D object seen in the canvas's
    // visible rectangle. A 2D layer, and a rectangle without area, answer
    // false.
    bool pickLayer(const QPointF& point, const QRectF& visibleRect) const;
    // The matrix pickLayer() hands the 3D style: object space to the
    // visible rectangle's normalised device coordinates. The zero matrix
    // for a rectangle without area.
    Ogre::Matrix4 pickTransform(const QRectF& visibleRect) const;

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

    // Pen-path editing. A pen point is the very object the pen source holds
    // (GXPenDot of GX3PenDataSource.h). Every operation first checks that the
    // content is a pen path; on other layers queries answer nothing (an empty
    // list, a null point, notFound, the point unchanged) and edits do nothing.
    using PenDot = std::shared_ptr<class GXDot_pt>;
    using PenDotList = QList<PenDot>;
    // The index meaning "not in the list" (the largest signed integer).
    static constexpr qsizetype kPenNotFound = std::numeric_limits<qsizetype>::max();

    // A new 2D layer whose content is a new pen path holding the point, with
    // its origin at the point.
    static std::unique_ptr<GX3Layer> newPenLayerForDot(PenDot dot);
    // The pen source's points (the same objects); empty on other layers.
    PenDotList splineDots() const;
    // Hands the source a copy of the list unless it holds the same point
    // objects already. Like the source's own setter it does not invalidate:
    // whoever replaces the whole list also invalidates.
    void setSplineDots(const PenDotList& dots);

    // Navigation along a sub-path (null when there is no such point). With
    // `cycle` a closed sub-path wraps around.
    PenDot prevToDot(const GXDot_pt* dot, bool cycle = true) const;
    PenDot nextToDot(const GXDot_pt* dot, bool cycle = true) const;
    PenDot startDotForDot(const GXDot_pt* dot) const;
    PenDot endDotForDot(const GXDot_pt* dot) const;
    // Position of the point in splineDots(), or kPenNotFound.
    qsizetype indexOfPenSegment(const GXDot_pt* dot) const;
    // The points of sub-path number `index` (the first sub-path is 0 whether
    // or not its first point is marked as a start); an empty list for an
    // index beyond the last sub-path; nothing when there are no points.
    std::optional<PenDotList> dotsForPathIndex(qsizetype index) const;

    // Editing in path space. Insertion, removal, replacement and moves keep
    // the unchanged part of the drawing where it is on the page (a path of
    // fewer than three points sets the frame to its own bounds instead).
    void addPenSegment(PenDot dot);
    // Also invalidates the layer's caches, on every layer.
    void insertPenSegment(PenDot dot, qsizetype index);
    // Removes the entry at the index; the frame is not re-fitted.
    void removeLastPenSegment(const GXDot_pt* dot, qsizetype index);
    // The source's answer (the index that restores the point when inserting
    // it again), kPenNotFound on other layers.
    qsizetype removePenSegment(const GXDot_pt* dot, bool closePath);
    void replacePenSegment(const GXDot_pt* oldDot, PenDot newDot);
    // `control`: 0 the point with both control points, 1 control point 1,
    // 2 control point 2; `point` in path space.
    void movePenSegment(const PenDot& dot, QPointF point, int control, bool reflect, bool snap);
    // Reverses the stretch from the point to the end of its sub-path (the
    // closing repeat included), swapping control points so that the curves
    // keep their shape; always invalidates the source.
    void reorderPathStartingWithDot(const GXDot_pt* dot);
    // reorderPathStartingWithDot() of the list's first point.
    void reverseDots(const PenDotList& dots);

    // Document point -> path point, and back; inverse to each other for a
    // frame with positive sides. The point unchanged on other layers.
    QPointF convertPointToLayer(QPointF point) const;
    QPointF convertPointFromLayer(QPointF point) const;
    // convertPointFromLayer() worked out once for the layer as it stands,
    // for converting many points (the overlay's marks, hit tests over the
    // whole list); valid until the frame or the path changes.
    std::function<QPointF(QPointF)> penPointFromLayerConverter() const;
    // The first point lying strictly closer than `sensitivity` (in document
    // space when `viewCoord`), as a one-element list; empty when none does.
    PenDotList pickDot(QPointF point, double sensitivity, bool viewCoord) const;
    // The points inside the rectangle (lower and left edges included, upper
    // and right excluded), once each, in list order.
    PenDotList pickDotInRect(const QRectF& rect, bool viewCoord = false) const;
    // Indexes of the sub-paths meeting the document rectangle, tested in path
    // space (so a rotated layer tests the rotated rectangle).
    QList<qsizetype> intersectPathWithRect(const QRectF& rect) const;
    // Index of the first sub-path containing the path-space point (one
    // element), empty when none does.
    QList<qsizetype> pickPath(QPointF point) const;

    // ---- 2D/3D conversion and letter splitting ----

    // A range of the text's characters, counted as the text counts them
    // (UTF-16 code units).
    struct CharacterRange
    {
        qsizetype location = 0;
        qsizetype length = 0;
    };
    using LayerList = std::vector<std::unique_ptr<GX3Layer>>;

    // Turns the layer into a 3D layer or back, in place, keeping its frame
    // size. To 3D, text stays text; other content becomes a plain path of its
    // current 2D outline, envelope warp included (content without an outline,
    // a picture, stays 2D). Back to 2D the envelope starts afresh. Both sides'
    // members stay in memory afterwards; is3D() picks the live one.
    void convert2D3D();
    // The content source when it is text, else null.
    class GX3TextDataSource* compatibleTextDataSource() const;
    // A 2D text layer of at least two characters.
    bool canBeSplittedIntoLetters() const;
    // Whether the letters of a split can stay text: the layer is not bent
    // (no spline envelope, first factor practically 0, and the second
    // factor practically 0 unless the kind ignores it), turned or mirrored.
    bool canBeSplittedIntoLettersSavingLetters() const;
    // One new layer per visible letter, in text order, each a copy of this
    // layer sized and placed over its letter's outline and titled after it;
    // letters stay text when canBeSplittedIntoLettersSavingLetters(), else
    // become plain paths. Nothing when the layer cannot be split. This layer
    // is not changed; the caller puts the new layers in its place.
    std::optional<LayerList> splitIntoLetters() const;
    // The layers for the text before the range (when there is any), for the
    // range, and after it (when there is any), in that order. Nothing
    // without a text source, for a range beyond the text, or when the layer
    // cannot be split. Parts that show nothing (only spaces) give no layer.
    std::optional<LayerList> splitIntoLettersWithRange(CharacterRange range) const;
    // A copy of the layer that shows only the characters of the range,
    // placed where they stood, so that the layers of consecutive ranges
    // together replace this one. The copy keeps the range's text when the
    // letters can stay text and the range stays on one line; otherwise it
    // holds the outline of those characters as a plain path. Null for a
    // layer that is not a 2D text layer, a range outside the text or one
    // without a visible character.
    std::unique_ptr<GX3Layer> extractLayerWithLettersRange(CharacterRange range) const;
    // The title of a layer made from a letter: Layer 'A'.
    static QString letterLayerTitle(const QString& letter);

    // ---- Export image ----
    //
    // Every picture of a finished layer outside the live canvas: raster and
    // folder export, depth maps, PDF and EPS output, previews. Images are the
    // imaging engine's (include Platform/CoreImage/CIImage.h to use them),
    // pictures the platform's Image (Platform/Graphics/Image.h).

    // Drawing modes: what an export draws. The export side sets one just
    // before a call and puts 0 back right after it.
    static constexpr qint32 kDrawingModeWhole = 0;
    static constexpr qint32 kDrawingModeWithoutGlow = 3;
    static constexpr qint32 kDrawingModeGlowOnly = 4;
    static constexpr qint32 kDrawingModeDepthMap = 5;

    // Renders the layer with all its effects at `scale` output pixels per
    // document unit. Compose mode (`composeImage` not null): the layer placed
    // in output pixel space and composited over `composeImage` with its blend
    // mode; returns the new composite for the next layer. Direct mode
    // (`composeImage` null): the layer draws itself into `context`, whose
    // coordinates are output pixels with y up (an ImageFocus painter, or one
    // set up with FlippedCoordinates::setUpPainter), as vectors where it can
    // so that PDF output stays vector; returns null, except in depth-map mode
    // where it returns the depth image instead of drawing. The context's
    // state is left as it was found.
    //
    // `rect` is the output rectangle in pixels, used by 3D layers only. An
    // invisible layer returns `composeImage` as it is. A layer that has
    // nothing to draw (no size, no style, a scale that is not a positive
    // number) leaves the background unchanged too, so that a chain of layers
    // never loses what lies below. Any thread; all exports of the process
    // are serialised by renderLock().
    //
    // A 3D layer with something to show whose render fails is left out the
    // same way; `notRendered`, when given, is then set to true (and left
    // alone otherwise), so that a caller for which a missing layer is a
    // wrong picture (a movie frame) can stop instead.
    class CIImage exportImageWithRect(const QRectF& rect, double scale, const class CIImage& composeImage,
                                      class QPainter* context = nullptr, bool* notRendered = nullptr);
    // The 2D style drawn into a new bitmap at `scale` pixels per point (one
    // bitmap pixel per image point, whatever the screen), covering the
    // style's drawing bounds with glow; its pixel (0, 0) is the bounds'
    // origin times the scale. In depth-map mode the style's depth picture.
    // Null for a 3D layer, empty bounds, or a bitmap too large to allocate.
    class Image sampleImageWithScale(double scale);
    // The canvas's display layer of a 2D layer, made in `parent` at z
    // position `position` (the visible rectangle is the canvas's, in
    // document units). Null for a 3D layer: its display layer comes from
    // the 3D engine.
    class CALayer* makeCALayer(const QRectF& visibleRect, class CALayer* parent, double position);
    // Whether the layer can be drawn as vectors into PDF or EPS output.
    bool canBeVector() const;
    // Whether the layer contributes to a depth map: every 3D layer, a 2D
    // layer whose style says so.
    bool hasDepthMap() const;
    // The process-wide recursive lock every visible layer's export holds from
    // start to end. Taken before the layer's own lock or the 3D-engine lock.
    static class ZNLock& renderLock();

    // ---- Previews ----
    //
    // Two small pictures of the layer, kept in the preview cache until the
    // content or a style changes: the layers panel's silhouette of the
    // content, and the thumbnail of the finished layer (style and effects,
    // on black). The thumbnail may be rendered on another thread while the
    // user goes on editing: it is drawn from a private copy of the layer
    // made on the main thread, so the live layer, its styles and their
    // observers see nothing of the render.

    // The layers panel's preview, in points.
    static constexpr double kPreviewWidth = 200.0;
    static constexpr double kPreviewHeight = 68.0;
    // The thumbnail shows the layer this high, or this wide when it would
    // be wider, with a margin on every side.
    static constexpr double kThumbnailHeight = 30.0;
    static constexpr double kThumbnailMaxWidth = 100.0;
    static constexpr double kThumbnailMargin = 6.0;

    // The layers panel's preview: the content's silhouette (outlines, or a
    // picture's opaque parts) in the secondary text colour, as large as fits
    // into 200 x 68 points and centred, at the screen's scale. Made on the
    // first request and cached, also when there is nothing to show (content
    // without outlines or without area): then it stays transparent. Never
    // null. Main thread.
    QImage previewImage();

    // The thumbnail's size, one pixel per point: the layer's size times
    // min(30 / height, 100 / width), rounded, plus 6 on each side. A side
    // without length sets no limit; a layer without any gets the margins
    // alone (12 x 12).
    QSizeF touchBarImageSize() const;
    // The cached thumbnail; null when there is none. Never makes one.
    QImage touchBarPreviewImage() const;

    // One thumbnail render (GX3LayerPreviewJob.h); it draws its copy with
    // renderTouchBarPreview().
    using TouchBarPreviewJob = GX3LayerTouchBarPreviewJob;
    friend class GX3LayerTouchBarPreviewJob;

    // Main thread: prepares a thumbnail render.
    TouchBarPreviewJob touchBarPreviewJob();
    // Main thread: caches the job's image as the thumbnail, unless a style
    // of the layer was invalidated since the job was prepared (the image
    // shows the layer as it was) or a newer job is on its way. Answers
    // whether the image was cached.
    bool finishTouchBarPreview(const TouchBarPreviewJob& job, const QImage& image);
    // Main thread: prepares, renders and caches the thumbnail at once, and
    // returns it (null when the layer cannot be copied).
    QImage createTouchBarPreviewImage();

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
    // handles, locks, caches, observations.
    struct Private;
    std::unique_ptr<Private> d;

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

    class CIImage exportImage3D(const QRectF& rect, double scale, const class CIImage& composeImage,
                                class QPainter* context, bool* notRendered);
    class CIImage exportImage2D(double scale, const class CIImage& composeImage, class QPainter* context);

    // The thumbnail's scale (pixels per point) for a layer size.
    static double touchBarScaleForSize(const QSizeF& size);
    // The thumbnail drawn from this layer (a job's copy).
    QImage renderTouchBarPreview(const QSizeF& imageSize, double scale);
};

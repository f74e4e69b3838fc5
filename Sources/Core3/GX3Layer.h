#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Foundation/GXDot.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>

class GX3DataSource;
class GX3DataProvider2D;
class GX3DataProvider3D;
class GX3StyleUnit2D;
class GX3StyleUnit3D;
class GX3TransformUnit2D;
class GX3TransformUnit3D;

Q_MOC_INCLUDE("Sources/Core3/GX3DataSource.h")
Q_MOC_INCLUDE("Sources/Core3/GX3DataProvider2D.h")
Q_MOC_INCLUDE("Sources/Core3/GX3DataProvider3D.h")
Q_MOC_INCLUDE("Sources/Core3/GX3StyleUnit2D.h")
Q_MOC_INCLUDE("Sources/Core3/GX3StyleUnit3D.h")
Q_MOC_INCLUDE("Sources/Core3/GX3TransformUnit2D.h")
Q_MOC_INCLUDE("Sources/Core3/GX3TransformUnit3D.h")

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
class GX3Layer : public QObject, public KeyPathWriteGuard
{
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag NOTIFY tagChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY identifierChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY angleChanged)
    Q_PROPERTY(bool flipX READ flipX WRITE setFlipX NOTIFY flipXChanged)
    Q_PROPERTY(bool flipY READ flipY WRITE setFlipY NOTIFY flipYChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(qint64 compositeOperation READ compositeOperation WRITE setCompositeOperation
                   NOTIFY compositeOperationChanged)
    Q_PROPERTY(bool locked READ isLocked WRITE setLocked NOTIFY lockedChanged)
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
    Q_PROPERTY(double hueAngle READ hueAngle WRITE setHueAngle NOTIFY hueAngleChanged)
    Q_PROPERTY(double colorSaturation READ colorSaturation WRITE setColorSaturation NOTIFY colorSaturationChanged)
    Q_PROPERTY(double colorBrightness READ colorBrightness WRITE setColorBrightness NOTIFY colorBrightnessChanged)
    Q_PROPERTY(bool isColorized READ isColorized NOTIFY colorAdjustmentChanged)
    Q_PROPERTY(bool colorize READ colorize WRITE setColorize NOTIFY colorizeChanged)
    Q_PROPERTY(qint32 drawingMode READ drawingMode WRITE setDrawingMode NOTIFY drawingModeChanged)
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
    bool is3D() const { return m_is3D; }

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

    GX3DataSource* dataSource() const { return m_dataSource.get(); }
    std::shared_ptr<GX3DataSource> sharedDataSource() const { return m_dataSource; }
    // Replaces the content source (null for none) and hands it to the
    // providers; a picture never reaches the 3D side. A 3D layer keeps its
    // displayed size.
    void setDataSource(std::shared_ptr<GX3DataSource> source);
    // The content source when it is text, else null.
    GX3DataSource* textDataSource() const;
    void setTextDataSource(std::shared_ptr<GX3DataSource> source) { setDataSource(std::move(source)); }
    // The content source's change notification: drops the preview images.
    void dataSourceChanged(const Notification& notification);

    // ---- Members --------------------------------------------------------------

    // The live provider / style / transform unit as plain objects (the 2D or
    // 3D class, by is3D()).
    QObject* dataProviderObject() const;
    QObject* styleUnitObject() const;
    QObject* transformUnitObject() const;

    GX3DataProvider2D* dataProvider2D() const { return m_dataProvider2D.get(); }
    GX3DataProvider3D* dataProvider3D() const { return m_dataProvider3D.get(); }
    GX3StyleUnit2D* styleUnit2D() const { return m_styleUnit2D.get(); }
    GX3StyleUnit3D* styleUnit3D() const { return m_styleUnit3D.get(); }
    // Stores the style and gives it the 3D provider.
    void setStyleUnit3D(std::shared_ptr<GX3StyleUnit3D> style);
    std::shared_ptr<GX3DataProvider2D> sharedDataProvider2D() const { return m_dataProvider2D; }
    std::shared_ptr<GX3DataProvider3D> sharedDataProvider3D() const { return m_dataProvider3D; }
    std::shared_ptr<GX3StyleUnit2D> sharedStyleUnit2D() const { return m_styleUnit2D; }
    std::shared_ptr<GX3StyleUnit3D> sharedStyleUnit3D() const { return m_styleUnit3D; }

    // The providers' transform units; null without that provider.
    GX3TransformUnit2D* transformUnit2D() const;
    GX3TransformUnit3D* transformUnit3D() const;
    // Passed to the provider; ignored without it.
    void setTransformUnit2D(std::shared_ptr<GX3TransformUnit2D> unit);
    void setTransformUnit3D(std::shared_ptr<GX3TransformUnit3D> unit);

    // The handles: eight for a 2D layer, four corners for a 3D layer.
    QList<GXDot> rectTransformDots() const { return m_rectTransformDots; }
    // Cursor of the handle enumeration.
    quint64 iEnumerator() const { return m_iEnumerator; }
    quint64 jEnumerator() const { return m_jEnumerator; }
    void setEnumerators(quint64 i, quint64 j)
    {
        m_iEnumerator = i;
        m_jEnumerator = j;
    }

    // ---- Frame ----------------------------------------------------------------

    QPointF originPoint() const { return m_originPoint; }
    void setOriginPoint(const QPointF& point);
    double originPointX() const { return m_originPoint.x(); }
    double originPointY() const { return m_originPoint.y(); }
    void setOriginPointX(double x);
    void setOriginPointY(double y);

    double angle() const { return m_angle; }
    // Kept in (-360, 360); a 3D layer's style redraws.
    void setAngle(double angle);

    // 2D: the stored size; 3D: the 3D object's extent times size3DScale().
    QSizeF size() const;
    // The stored size.
    QSizeF plainSize() const { return m_size; }
    // 2D: records the height meter, then stores the size. 3D: rescales the
    // object to the diagonal of the requested size.
    void setSize(const QSizeF& size);
    double sizeWidth() const { return size().width(); }
    double sizeHeight() const { return size().height(); }
    // The other side follows the stored aspect ratio on a 3D layer.
    void setSizeWidth(double width);
    void setSizeHeight(double height);
    // YES exactly for a 3D layer.
    bool mantainAspectRatio() const { return m_is3D; }
    // Stores the origin, then setSize() with each side at least 0.1.
    void setBoundsWithoutBinding(const QRectF& bounds);
    QSizeF rotatedSize() const;

    double size3DScale() const { return m_size3DScale; }
    void setSize3DScale(double scale);

    // Records the reference size once, and only for a layer with content:
    // the height for text, the diagonal otherwise.
    void setHeightMeter(double height, double width);
    // The stored reference size; -1 (or anything at or below 0) when unset.
    double heightMeter() const { return m_dHeightMeter; }
    // Stores the reference size as read from an archive.
    void setStoredHeightMeter(double heightMeter) { m_dHeightMeter = heightMeter; }
    // Current size relative to the reference size; 1 while it is unset.
    double effectsScaleFactor() const;

    // ---- Display ----------------------------------------------------------------

    double opacity() const { return m_opacity; }
    // Clamped above at 1; there is no lower bound.
    void setOpacity(double opacity);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool flipX() const { return m_flipX; }
    bool isFlipX() const { return m_flipX; }
    void setFlipX(bool flip);
    bool flipY() const { return m_flipY; }
    bool isFlipY() const { return m_flipY; }
    void setFlipY(bool flip);
    void toggleFlipX() { setFlipX(!m_flipX); }
    void toggleFlipY() { setFlipY(!m_flipY); }
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag);
    qint64 compositeOperation() const { return m_compositeOperation; }
    void setCompositeOperation(qint64 index);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    qint32 drawingMode() const { return m_drawingMode; }
    void setDrawingMode(qint32 mode);
    float depthMapMin() const { return m_depthMapMin; }
    float depthMapMax() const { return m_depthMapMax; }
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
    bool colorize() const { return m_colorize; }
    void setColorize(bool colorize);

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

signals:
    void tagChanged();
    void identifierChanged();
    void titleChanged();
    void angleChanged();
    void flipXChanged();
    void flipYChanged();
    void visibleChanged();
    void opacityChanged();
    void compositeOperationChanged();
    void lockedChanged();
    void originPointChanged();
    void originPointXChanged();
    void originPointYChanged();
    void sizeChanged();
    void sizeWidthChanged();
    void sizeHeightChanged();
    void is3DChanged();
    void hueAngleChanged();
    void colorSaturationChanged();
    void colorBrightnessChanged();
    void colorAdjustmentChanged();
    void colorizeChanged();
    void drawingModeChanged();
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

    qint64 m_tag = 0;
    mutable QString m_identifier;
    double m_angle = 0.0;
    bool m_flipX = false;
    bool m_flipY = false;
    bool m_visible = true;
    double m_opacity = 1.0;
    qint64 m_compositeOperation = 0;
    bool m_locked = false;
    quint64 m_iEnumerator = 0;
    quint64 m_jEnumerator = 0;
    std::shared_ptr<GX3DataSource> m_dataSource;
    QPointF m_originPoint{0.0, 0.0};
    QSizeF m_size{0.0, 0.0};
    QList<GXDot> m_rectTransformDots;
    std::shared_ptr<GX3DataProvider2D> m_dataProvider2D;
    std::shared_ptr<GX3DataProvider3D> m_dataProvider3D;
    std::shared_ptr<GX3StyleUnit2D> m_styleUnit2D;
    std::shared_ptr<GX3StyleUnit3D> m_styleUnit3D;
    bool m_is3D = false;
    double m_size3DScale = 1.0;
    mutable QMutex m_previewMutex;
    QHash<QString, QImage> m_previewCache;
    double m_dHeightMeter = -1.0;
    double m_hueAngle = 0.0;
    double m_colorSaturation = 1.0;
    double m_colorBrightness = 0.0;
    bool m_colorize = false;
    qint32 m_drawingMode = 0;
    float m_depthMapMin = -1.0f;
    float m_depthMapMax = -1.0f;
    QString m_title;

    // The two observations of the content source.
    KeyValue::Observation m_sourceCacheObservation;
    NotificationCenter::Observer m_sourceChangedObserver;
};

#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class GXImageSprayFilter;
class QPainter;

// The picture spray fill of a 2D style: small pictures (leaves, pebbles,
// particles) scattered over the content in cells, each with a random size,
// turn and position, optionally lit through its normal map, shadowed,
// steered by the content's slope or a distribution picture and tinted from
// a colouriser picture.
//
// The unit holds the parameters, packs the pictures into one strip (and
// their normal maps into a second) so that the spray filter samples a single
// image, places the two map pictures and hands everything to its own spray
// filter. What it returns is a recipe of images and values: it never refers
// back to the unit.
//
// Lengths: `shadowBlur` and `shadowOffset` are stored as the layer shows
// them at factor 1 and multiplied by the effect scale factor when rendering;
// the shadow position divides the distance it is given by the factor.
//
// Picture references (the sprayed pictures, the two maps, the normal maps
// beside the pictures) are confined like a picture layer's: a relative name
// never leaves the folders it is looked up in, and an absolute path must lie
// in the container's resources or the content library. Other references are
// refused and reported; nothing is read from them.
class GX3PictureSprayUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3PictureSprayUnit)

public:
    static QColor defaultAmbientColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f); }
    static QColor defaultDiffuseColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f); }
    static QColor defaultSpecularColor() { return QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1.0f); }
    static QColor defaultShadowColor() { return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f); }

private:
    static constexpr unsigned kArchived = ModelProperty::Archived | ModelProperty::InvalidatesCache;

    GX_PROPERTY_CUSTOM(double, distrMapPhaseX, distrMapPhaseX, setDistrMapPhaseX, 0.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, distrMapPhaseY, distrMapPhaseY, setDistrMapPhaseY, 0.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, colorizeTexturePhaseX, colorizeTexturePhaseX, setColorizeTexturePhaseX, 0.0,
                       QStringLiteral("colorizeTexturePhaseX"), ModelProperty::Archived)
    GX_PROPERTY_CUSTOM(double, colorizeTexturePhaseY, colorizeTexturePhaseY, setColorizeTexturePhaseY, 0.0,
                       QStringLiteral("colorizeTexturePhaseY"), ModelProperty::Archived)
    GX_PROPERTY(bool, brushToNormals, brushToNormals, setBrushToNormals, false, QStringLiteral("brushToNormals"),
                kArchived)
    GX_PROPERTY(bool, useLights, useLights, setUseLights, false, QStringLiteral("useLights"), kArchived)
    // Neither observed nor archived: changing it alone redraws nothing.
    GX_PROPERTY(bool, useScreenMode, useScreenMode, setUseScreenMode, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, useColorizeTexture, useColorizeTexture, setUseColorizeTexture, false,
                QStringLiteral("useColorizeTexture"), kArchived)
    GX_PROPERTY(bool, useShadow, useShadow, setUseShadow, false, QStringLiteral("useShadow"), kArchived)
    GX_PROPERTY_CUSTOM(qint32, useCustomDistrMap, useCustomDistrMap, setUseCustomDistrMap, 0,
                       QStringLiteral("useCustomDistrMap"), ModelProperty::Archived)
    GX_PROPERTY(double, cellSize, cellSize, setCellSize, 0.1, QStringLiteral("cellSize"), kArchived)
    GX_PROPERTY(double, angleFluctuation, angleFluctuation, setAngleFluctuation, 1.0,
                QStringLiteral("angleFluctuation"), kArchived)
    GX_PROPERTY(double, sizeFluctuation, sizeFluctuation, setSizeFluctuation, 0.14, QStringLiteral("sizeFluctuation"),
                kArchived)
    GX_PROPERTY(double, angle, angle, setAngle, 0.0, QStringLiteral("angle"), kArchived)
    GX_PROPERTY(double, numberOfPasses, numberOfPasses, setNumberOfPasses, 1.0, QStringLiteral("numberOfPasses"),
                kArchived)
    GX_PROPERTY(double, lightAmount, lightAmount, setLightAmount, 25.0, QStringLiteral("lightAmount"), kArchived)
    GX_PROPERTY(double, lightGlosiness, lightGlosiness, setLightGlosiness, 0.4, QStringLiteral("lightGlosiness"),
                kArchived)
    GX_PROPERTY(double, heightMapScale, heightMapScale, setHeightMapScale, 1.0, QStringLiteral("heightMapScale"),
                kArchived)
    GX_PROPERTY_CUSTOM(double, lightAngle, lightAngle, setLightAngle, 0.0, QStringLiteral("lightAngle"),
                       ModelProperty::Archived)
    GX_PROPERTY_CUSTOM(double, lightOffset, lightOffset, setLightOffset, 0.785, QStringLiteral("lightOffset"),
                       ModelProperty::Archived)
    GX_PROPERTY(QColor, lightAmbientColor, lightAmbientColor, setLightAmbientColor, defaultAmbientColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, lightDiffuseColor, lightDiffuseColor, setLightDiffuseColor, defaultDiffuseColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, lightSpecularColor, lightSpecularColor, setLightSpecularColor, defaultSpecularColor(),
                QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, distrMapScale, distrMapScale, setDistrMapScale, 1.0, QStringLiteral("distrMapScale"),
                kArchived)
    GX_PROPERTY(qint64, distrMapPlacement, distrMapPlacement, setDistrMapPlacement, 4,
                QStringLiteral("distrMapPlacement"), kArchived)
    GX_PROPERTY(double, distrMapAngle, distrMapAngle, setDistrMapAngle, 0.0, QStringLiteral("distrMapAngle"),
                kArchived)
    GX_PROPERTY_CUSTOM(QString, distrMapDataRef, distrMapDataRef, setDistrMapDataRef,
                       QStringLiteral("Masks/clouds.jpg"), QStringLiteral("distrMapDataRef"), ModelProperty::Archived)
    GX_PROPERTY(double, colorizeTextureScale, colorizeTextureScale, setColorizeTextureScale, 0.4,
                QStringLiteral("colorizeTextureScale"), kArchived)
    GX_PROPERTY(qint64, colorizeTexturePlacement, colorizeTexturePlacement, setColorizeTexturePlacement, 1,
                QStringLiteral("colorizeTexturePlacement"), kArchived)
    GX_PROPERTY(double, colorizeTextureAngle, colorizeTextureAngle, setColorizeTextureAngle, 0.0,
                QStringLiteral("colorizeTextureAngle"), kArchived)
    GX_PROPERTY(double, colorizeTextureAmount, colorizeTextureAmount, setColorizeTextureAmount, 0.0,
                QStringLiteral("colorizeTextureAmount"), kArchived)
    GX_PROPERTY(double, colorizeTextureContrast, colorizeTextureContrast, setColorizeTextureContrast, 0.0,
                QStringLiteral("colorizeTextureContrast"), kArchived)
    GX_PROPERTY(double, colorizeTexturePosterize, colorizeTexturePosterize, setColorizeTexturePosterize, 1.0,
                QStringLiteral("colorizeTexturePosterize"), kArchived)
    GX_PROPERTY_CUSTOM(QString, colorizeTextureDataRef, colorizeTextureDataRef, setColorizeTextureDataRef,
                       QStringLiteral("Images No Tile/Butterfly on Flower.jpg"),
                       QStringLiteral("colorizeTextureDataRef"), ModelProperty::Archived)
    GX_PROPERTY(double, disposition, disposition, setDisposition, 0.7, QStringLiteral("disposition"), kArchived)
    // Archived by hand: an archive holds it as a list of strings.
    GX_PROPERTY_CUSTOM(QStringList, dataRefArray, dataRefArray, setDataRefArray, QStringList(), QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY(QColor, shadowColor, shadowColor, setShadowColor, defaultShadowColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, shadowBlur, shadowBlur, setShadowBlur, 5.0, QStringLiteral("shadowBlur"), kArchived)
    GX_PROPERTY_CUSTOM(double, shadowOffset, shadowOffset, setShadowOffset, 0.0, QStringLiteral("shadowOffset"),
                       ModelProperty::Archived)
    GX_PROPERTY_CUSTOM(double, shadowAzimuth, shadowAzimuth, setShadowAzimuth, 0.0, QStringLiteral("shadowAzimuth"),
                       ModelProperty::Archived)
    GX_PROPERTY(QPointF, distrHeightMapPosition, distrHeightMapPosition, setDistrHeightMapPosition, QPointF(0, 0),
                QString(), ModelProperty::InvalidatesCache)

    // The derived keys the inspector binds.
    Q_PROPERTY(QPointF distrMapPhase READ distrMapPhase WRITE setDistrMapPhase NOTIFY distrMapPhaseChanged)
    Q_PROPERTY(QPointF colorizeTexturePhase READ colorizeTexturePhase WRITE setColorizeTexturePhase NOTIFY
                   colorizeTexturePhaseChanged)
    Q_PROPERTY(QPointF lightPhase READ lightPhase WRITE setLightPhase NOTIFY lightPhaseChanged)
    Q_PROPERTY(QPointF shadowPosition READ shadowPosition WRITE setShadowPosition NOTIFY shadowPositionChanged)
    Q_PROPERTY(bool useHeightMapDistrMap READ useHeightMapDistrMap WRITE setUseHeightMapDistrMap NOTIFY
                   useHeightMapDistrMapChanged)
    Q_PROPERTY(bool useTextureDistrMap READ useTextureDistrMap WRITE setUseTextureDistrMap NOTIFY
                   useTextureDistrMapChanged)

public:
    static inline const QString unitName = QStringLiteral("pictureSprayUnit");
    static inline const QString key_ambientColorData = QStringLiteral("AmbientColorData");
    static inline const QString key_diffuseColorData = QStringLiteral("DiffuseColorData");
    static inline const QString key_specularColorData = QStringLiteral("SpecularColorData");
    static inline const QString key_shadowColorData = QStringLiteral("ShadowColorData");
    static inline const QString key_distribMapPhase = QStringLiteral("Distrib Map Phase");
    static inline const QString key_distribMapPosition = QStringLiteral("Distrib Map Position");
    static inline const QString key_dataRefArray = QStringLiteral("dataRefArray");

    // Builds before this one kept the colouriser at other scales and phases.
    static constexpr double colorizerConversionBuild = 1009.0;
    // A picture list is bounded: each picture is loaded and drawn into the
    // strip, and the strip must stay within the engine's largest render.
    static constexpr qsizetype maximumPictureCount = 256;
    static constexpr int maximumStripWidth = 65536;
    // Placements of the two maps; any other value stretches.
    static constexpr qint64 placementCover = 1;
    static constexpr qint64 placementTile = 4;
    // Off-screen drawings go in tiles of at most this many pixels a side.
    static constexpr int maximumDrawingTile = 4096;

    Q_INVOKABLE explicit GX3PictureSprayUnit(QObject* parent = nullptr);
    ~GX3PictureSprayUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // The unit's own spray filter, made on first use.
    GXImageSprayFilter& sprayFilter();

    // ---- Special setters ---------------------------------------------------

    double distrMapPhaseX() const { return m_distrMapPhaseX; }
    double distrMapPhaseY() const { return m_distrMapPhaseY; }
    void setDistrMapPhaseX(double x);
    void setDistrMapPhaseY(double y);
    QPointF distrMapPhase() const { return {m_distrMapPhaseX, m_distrMapPhaseY}; }
    void setDistrMapPhase(const QPointF& phase);
    double colorizeTexturePhaseX() const { return m_colorizeTexturePhaseX; }
    double colorizeTexturePhaseY() const { return m_colorizeTexturePhaseY; }
    void setColorizeTexturePhaseX(double x);
    void setColorizeTexturePhaseY(double y);
    QPointF colorizeTexturePhase() const { return {m_colorizeTexturePhaseX, m_colorizeTexturePhaseY}; }
    void setColorizeTexturePhase(const QPointF& phase);

    // 0 even, 1 steered by the content's height map, 2 by the distribution
    // picture. Stores and invalidates only a change.
    qint32 useCustomDistrMap() const { return m_useCustomDistrMap; }
    void setUseCustomDistrMap(qint32 mode);
    bool useHeightMapDistrMap() const { return m_useCustomDistrMap == 1; }
    void setUseHeightMapDistrMap(bool use) { setUseCustomDistrMap(use ? 1 : 0); }
    bool useTextureDistrMap() const { return m_useCustomDistrMap == 2; }
    void setUseTextureDistrMap(bool use) { setUseCustomDistrMap(use ? 2 : 0); }

    // Radians; both announce "lightPhase" and invalidate.
    double lightAngle() const { return m_lightAngle; }
    void setLightAngle(double angle);
    double lightOffset() const { return m_lightOffset; }
    void setLightOffset(double offset);
    // (sin angle, cos angle) times the offset.
    QPointF lightPhase() const;
    // Direction (made non-negative) and distance of the point; nothing
    // happens when both are what the unit holds.
    void setLightPhase(const QPointF& phase);

    // Points and turns; both announce "shadowPosition" and invalidate.
    double shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(double offset);
    double shadowAzimuth() const { return m_shadowAzimuth; }
    void setShadowAzimuth(double azimuth);
    // (sin 2πa, cos 2πa) times the offset.
    QPointF shadowPosition() const;
    // Azimuth and offset of the point, the distance divided by the effect
    // scale factor; nothing happens when both are what the unit holds.
    void setShadowPosition(const QPointF& position);

    // A changed reference drops the loaded map picture and invalidates; a
    // refused reference (see the class comment) changes nothing (logged).
    QString distrMapDataRef() const { return m_distrMapDataRef; }
    void setDistrMapDataRef(const QString& reference);
    QString colorizeTextureDataRef() const { return m_colorizeTextureDataRef; }
    void setColorizeTextureDataRef(const QString& reference);

    // The sprayed pictures in order. A new list drops both strips and
    // invalidates. A list longer than maximumPictureCount or holding a
    // refused reference changes nothing (logged).
    QStringList dataRefArray() const { return m_dataRefArray; }
    void setDataRefArray(const QStringList& references);
    // The same with the reason of a refusal.
    Status assignDataRefArray(const QStringList& references);
    qsizetype materialsCount() const { return m_dataRefArray.size(); }

    // Whether a reference may be read: empty, a relative name that stays
    // inside the folders it is looked up in, or an absolute path inside the
    // container's resources or the content library.
    static Status checkReference(const QString& reference);
    // The normal map's reference beside a picture's.
    static QString normalMapReference(const QString& reference);

    // ---- Pictures and strips ----------------------------------------------

    // The picture at the index (or its normal map); null out of range or when
    // it cannot be loaded.
    Image textureAtIndex(qsizetype index, bool normals);
    Image textureAtIndex(qsizetype index) { return textureAtIndex(index, false); }
    Image textureNormalAtIndex(qsizetype index) { return textureAtIndex(index, true); }

    // The picture strip (false) or the normal-map strip (true), built once
    // per picture list; empty when the first picture has no size (or, for
    // normals, no normal map).
    CIImage sprayMaterialOrNormals(bool normals);
    CIImage sprayMaterialShadows() { return sprayMaterialOrNormals(false); }
    bool hasNormals() { return !sprayMaterialOrNormals(true).isEmpty(); }

    // The strip's layout for pictures of these sizes: the cell edge and,
    // per picture, where it is drawn in the strip's coordinates (y up).
    // An empty layout when the first size has no area.
    struct StripLayout
    {
        int cell = 0;
        std::vector<QRectF> placements;
    };
    static StripLayout stripLayout(const std::vector<QSize>& sizes);

    // The map pictures placed for rectangle (x, y, w, h) at scale k: empty
    // when there is no picture or a tiled map has scale 0.
    CIImage distributionMapForRect(const QRectF& rect, double scale);
    CIImage colorizerMapForRect(const QRectF& rect, double scale);
    // Whether the distribution map's picture is loaded (it is loaded on first
    // use and kept until its reference changes).
    bool hasLoadedDistributionMap() const { return !m_distributionMapCache.isEmpty(); }

    // ---- Rendering -----------------------------------------------------

    // The figures of one rendering of content rectangle `rect`.
    struct Geometry
    {
        float aspect = 1.0f;   // the source's one-line height aspect a
        float cell = 0.0f;     // C, points
        float margin = 0.0f;   // B, points, enlarged by the gap
        float margin0 = 0.0f;  // B before the gap
        QSizeF gap;            // g
        QSizeF contentSize;    // P
        QSizeF marginVector;   // M
        QSizeF workSize;       // T
    };
    // From the aspect and the content gap (both normally from the data
    // provider).
    Geometry geometryFor(const QRectF& rect, float aspect, const QSizeF& gap) const;
    // The same with the provider's figures (aspect 1 and no gap without one).
    Geometry geometryFor(const QRectF& rect);

    // The spray image in the canvas layer's pixel space; empty without
    // content.
    CIImage ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap, bool isExport);
    CIImage ciImageForRect(const QRectF& rect, double scale) { return ciImageForRect(rect, scale, {}, false, false); }

    // The rectangle grown on every side by how far pictures reach beyond it.
    QRectF extentBound(const QRectF& rect) const override;

    // Draws the spray into the painter (scale s pixels per point) for content
    // rectangle `rect`; a screen drawing is trimmed to the clip rectangle,
    // an off-screen one is drawn whole in tiles.
    void draw(QPainter& painter, double scale, const QRectF& rect, const QRectF& clipRect, bool depthMap,
              bool isExport);
    // Whether a trimmed drawing must be redone for this clip.
    bool clipRectUsed(const QRectF& clipRect) const;
    // The tiles an off-screen drawing of `whole` is cut into, row by row:
    // at most `tile` pixels a side.
    static std::vector<QRect> drawingTiles(const QRect& whole, int tile);

    // ---- Archive -------------------------------------------------------

    QStringList archiveKeys() const override;
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void distrMapPhaseChanged();
    void colorizeTexturePhaseChanged();
    void lightPhaseChanged();
    void shadowPositionChanged();
    void useHeightMapDistrMapChanged();
    void useTextureDistrMapChanged();

private:
    struct MapFields;
    CIImage mapForRect(const MapFields& fields, CIImage& kept, const QRectF& rect, double scale);
    CIImage loadMapPicture(const QString& reference) const;
    CIImage buildStrip(bool normals);

    std::unique_ptr<GXImageSprayFilter> m_sprayFilter;
    CIImage m_sprayImage;
    CIImage m_sprayImageNormals;
    bool m_sprayImageMade = false;
    bool m_sprayImageNormalsMade = false;
    CIImage m_distributionMapCache;
    CIImage m_colorizerMapCache;
    bool m_clipRectUsedTmp = false;
    QRectF m_cacheClipRectTmp;
};

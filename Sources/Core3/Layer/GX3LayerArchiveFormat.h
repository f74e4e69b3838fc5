#pragma once

#include <QString>

// The layer archive's format across builds: the build numbers at which it
// changed, the keys of the layer dictionary and those of older archives. GX3Layer derives from it, so that
// these read as GX3Layer::documentVersion_3_0 and so on.
struct GX3LayerArchiveFormat
{
    // Build numbers ("layer version") at which the archive changed. Archives
    // below documentVersion_3_0 are of the oldest format, whose member
    // archives are read as documentVersion_2_0.
    static constexpr double documentVersion_2_0 = 162.0;
    static constexpr double documentVersion_3_0 = 527.0;
    // 2D archives below it keep their mask in the style's old mask unit; it
    // becomes a Mask post effect.
    static constexpr double kMaskConversionLimit = 776.0;
    // Text layers of these builds (both included) took their height meter
    // with the old one-line aspect.
    static constexpr double kHeightMeterWindowFirst = 690.0;
    static constexpr double kHeightMeterWindowLast = 691.0;
    // 2D archives below it store a tiled texture's phase in old units.
    static constexpr double kTexturePhaseLimit = 1007.0;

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

    // Keys read from inside member archives and from the oldest format.
    static inline const QString key_sourceElement = QStringLiteral("source element");
    static inline const QString key_transformUnit = QStringLiteral("transform unit");
    static inline const QString key_maskUnit = QStringLiteral("mask unit");
    static inline const QString key_styleIsMask = QStringLiteral("isMask");
    static inline const QString key_styleMaskOffset = QStringLiteral("mask offset");
    static inline const QString key_styleMaskDataRef = QStringLiteral("mask data ref");
    static inline const QString key_styleMaskAngle = QStringLiteral("mask angle");
    static inline const QString key_styleMaskScale = QStringLiteral("mask scale");
    // The member of a layer file (a folder) that holds the archive.
    static inline const QString layerFileMemberName = QStringLiteral("layer");
};

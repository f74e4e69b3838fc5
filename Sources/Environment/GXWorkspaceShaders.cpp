#include "Sources/Environment/GXWorkspace.h"

#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Foundation/GXSpline.h"

#include <QFile>
#include <QLoggingCategory>
#include <QVariantList>

#include <numbers>

namespace {

// Descriptions are small; anything larger is not one.
constexpr qint64 kMaximumDescriptionSize = 8 * 1024 * 1024;

// The response curves of the older format, fixed knots in single precision.
struct ResponseCurves
{
    GXSpline elevation;
    GXSpline spot;
    GXSpline shine;
};

const ResponseCurves& curves()
{
    static const ResponseCurves made = [] {
        static const float ex[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
        static const float ey[] = {0.0f, 0.0f, 0.0f, 0.1f, 0.285f, 0.55f, 0.8f, 0.925f, 1.0f, 1.0f, 1.0f};
        static const float sx[] = {0.001f, 0.002f, 0.004f, 0.005f, 0.008f, 0.01f, 0.012f, 0.015f, 0.017f,
                                   0.02f,  0.025f, 0.028f, 0.032f, 0.038f, 0.043f, 0.05f, 0.055f, 0.06f,
                                   0.07f,  0.08f,  0.09f,  0.1f,   0.12f,  0.13f,  0.14f, 0.15f,  0.16f,
                                   0.17f,  0.18f,  0.19f,  0.2f,   0.22f,  0.25f,  0.27f, 0.3f,   0.35f,
                                   0.4f,   0.45f,  0.5f,   0.55f,  0.6f,   0.7f,   0.8f,  0.9f,   1.0f};
        static const float sy[] = {0.1f,  0.13f, 0.15f, 0.17f, 0.2f,  0.22f, 0.24f, 0.26f, 0.28f, 0.3f,  0.34f, 0.36f,
                                   0.38f, 0.41f, 0.44f, 0.47f, 0.49f, 0.51f, 0.55f, 0.57f, 0.6f,  0.63f, 0.67f, 0.7f,
                                   0.72f, 0.73f, 0.75f, 0.77f, 0.78f, 0.79f, 0.8f,  0.82f, 0.85f, 0.86f, 0.88f, 0.9f,
                                   0.91f, 0.92f, 0.94f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1.0f};
        static const float hx[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f,  4.5f,  5.0f,  5.5f,  6.0f,  6.5f,  7.0f,  7.5f,
                                   8.0f, 8.5f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f, 20.0f};
        static const float hy[] = {0.02f, 0.05f, 0.1f, 0.23f, 0.4f,  0.65f, 0.9f,  1.3f,  1.6f,  2.3f,
                                   3.1f,  3.9f,  4.7f, 6.5f,  8.0f,  10.0f, 13.0f, 17.0f, 21.0f, 28.0f,
                                   36.0f, 44.0f, 57.0f, 75.0f, 85.0f, 105.0f, 120.0f, 130.0f};
        static_assert(std::size(ex) == 11 && std::size(ey) == 11);
        static_assert(std::size(sx) == 45 && std::size(sy) == 45);
        static_assert(std::size(hx) == 28 && std::size(hy) == 28);
        return ResponseCurves{GXSpline(ex, ey, 11), GXSpline(sx, sy, 45), GXSpline(hx, hy, 28)};
    }();
    return made;
}

double turn(double value)
{
    return (value + value) * std::numbers::pi;
}

double elevation(double value)
{
    // The older range 1.17 to 2 onto the curve's 0 to 1, with the
    // single-precision constants the files were written against.
    const double low = double(1.17f);
    const double range = double(2.0f - 1.17f);
    return double(curves().elevation(float((value - low) / range))) * std::numbers::pi;
}

double shine(double value)
{
    return double(0.1f * curves().shine(float(value)));
}

double spot(double value)
{
    return double(curves().spot(float(value)));
}

double border(double value)
{
    return value * double(0.025f);
}

void convert(QVariantMap& dict, const QString& key, double (*conversion)(double))
{
    dict.insert(key, conversion(dict.value(key).toDouble()));
}

} // namespace

QVariantMap GXWorkspace::readCustomShaderDictionaryFromFile(const QString& path)
{
    QFile file(path);
    if (file.size() > kMaximumDescriptionSize || !file.open(QIODevice::ReadOnly))
        return QVariantMap();
    const QVariant read = dictionaryFromXMLData(file.readAll());
    if (read.typeId() != QMetaType::QVariantMap)
        return QVariantMap();
    QVariantMap dict = read.toMap();
    if (dict.value(QStringLiteral("isImage")).toBool())
        return dict;
    if (dict.contains(QStringLiteral("version")) && dict.value(QStringLiteral("version")).toLongLong() > 1)
        return dict;

    convert(dict, QStringLiteral("azimuth"), turn);
    convert(dict, QStringLiteral("elevation"), elevation);
    convert(dict, QStringLiteral("specShine"), shine);
    convert(dict, QStringLiteral("specSpot"), spot);
    convert(dict, QStringLiteral("specBorder"), border);
    // The older files spell the diffuse shine so.
    convert(dict, QStringLiteral("diffiseShine"), shine);
    convert(dict, QStringLiteral("diffuseSpot"), spot);
    convert(dict, QStringLiteral("diffuseBorder"), border);
    convert(dict, QStringLiteral("rotate"), turn);
    QVariantList speculars;
    for (const QVariant& entry : dict.value(QStringLiteral("miniSpecular")).toList()) {
        QVariantMap specular = entry.toMap();
        convert(specular, QStringLiteral("azimuth"), turn);
        convert(specular, QStringLiteral("elevation"), elevation);
        convert(specular, QStringLiteral("shine"), shine);
        convert(specular, QStringLiteral("spot"), spot);
        convert(specular, QStringLiteral("border"), border);
        speculars.append(specular);
    }
    dict.insert(QStringLiteral("miniSpecular"), speculars);
    return dict;
}

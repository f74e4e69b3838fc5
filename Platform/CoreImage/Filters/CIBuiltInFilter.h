#pragma once

#include "Platform/CoreImage/CIFilter.h"

#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// The engine's own filters, each described once: name, display name,
// categories, inputs with their attributes, and the function that builds
// the output image from the inputs. One class serves them all.
class CIBuiltInFilter : public CIFilter
{
public:
    using Builder = std::function<CIImage(const CIBuiltInFilter&)>;

    struct Input
    {
        QString key;
        QString className;   // "CIImage", "NSNumber", "CIColor", "CIVector", "NSAffineTransform"
        QString type;        // kCIAttributeType...
        QVariant defaultValue = {};
        std::optional<double> minimum = {};
        std::optional<double> maximum = {};
        std::optional<double> sliderMinimum = {};
        std::optional<double> sliderMaximum = {};
        std::optional<double> identity = {};
        QString displayName = {};
    };

    struct Description
    {
        QString name;
        QString displayName;
        QStringList categories;
        std::vector<Input> inputs;
        Builder build;
    };

    static void registerDescription(const Description& description);
    static void ensureRegistered();
    static void registerAll();

    CIImage outputImage() override;

    // Reads for the builders.
    double number(const QString& key, double fallback = 0.0) const { return numberValue(key, fallback); }
    CIImage image(const QString& key) const { return imageValue(key); }
    CIColor color(const QString& key, const CIColor& fallback = CIColor(0, 0, 0, 1)) const
    {
        return colorValue(key, fallback);
    }
    CIVector vector(const QString& key, const CIVector& fallback = CIVector()) const
    {
        return vectorValue(key, fallback);
    }
    QTransform transform(const QString& key) const { return transformValue(key); }

    // Helpers shared by the descriptions.
    static Input imageInput(const QString& key, const QString& displayName);
    static Input scalarInput(const QString& key, const QString& displayName, double defaultValue, double minimum,
                             std::optional<double> maximum, double sliderMinimum, double sliderMaximum,
                             double identity, const QString& type = QString());
    static Input colorInput(const QString& key, const QString& displayName, const CIColor& defaultValue);
    static Input vectorInput(const QString& key, const QString& displayName, const CIVector& defaultValue,
                             const QString& type = QString());
    static Input transformInput(const QString& key, const QString& displayName);

private:
    CIBuiltInFilter(const QString& name, const QStringList& inputKeys, Builder build);

    Builder m_build;
};

// The families of built-in filters, registered by CIBuiltInFilter::registerAll().
namespace CIBuiltInFilters {
void registerCompositingFilters();
void registerColorFilters();
void registerGeometryFilters();
void registerBlurFilters();
void registerShadingFilters();
} // namespace CIBuiltInFilters

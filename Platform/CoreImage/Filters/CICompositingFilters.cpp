/*
 * Ties the name of each compositing and blend filter to its blend mode in one table that is read
 * in two ways. registerCompositingFilters turns every row into a filter with the same two image
 * inputs, whose build function passes the row's mode to CIBlendModes::compose. modeForFilterName
 * goes from a filter name to the mode alone, without creating a filter. A new row therefore serves
 * both.
 */
#include "Platform/CoreImage/Filters/CIBlendModes.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

namespace {

using Mode = CIBlendModes::Mode;
struct CompositingEntry
{
    const char* name;
    const char* displayName;
    Mode mode;
};
// Names must be unique, since the lookup stops at the first match. Similar names can carry
// different modes: CIMultiplyCompositing uses MultiplyCompositing, CIMultiplyBlendMode uses
// Multiply.
const CompositingEntry entries[] = {
    {"CISourceOverCompositing", "Source Over", Mode::SourceOver},
    {"CISourceInCompositing", "Source In", Mode::SourceIn},
    {"CISourceAtopCompositing", "Source Atop", Mode::SourceAtop},
    {"CIAdditionCompositing", "Addition", Mode::Addition},
    {"CIMaximumCompositing", "Maximum", Mode::Maximum},
    {"CIMultiplyCompositing", "Multiply", Mode::MultiplyCompositing},
    {"CIMultiplyBlendMode", "Multiply Blend Mode", Mode::Multiply},
    {"CIScreenBlendMode", "Screen Blend Mode", Mode::Screen},
    {"CIOverlayBlendMode", "Overlay Blend Mode", Mode::Overlay},
    {"CIDarkenBlendMode", "Darken Blend Mode", Mode::Darken},
    {"CILightenBlendMode", "Lighten Blend Mode", Mode::Lighten},
    {"CIColorDodgeBlendMode", "Color Dodge Blend Mode", Mode::ColorDodge},
    {"CIColorBurnBlendMode", "Color Burn Blend Mode", Mode::ColorBurn},
    {"CIHardLightBlendMode", "Hard Light Blend Mode", Mode::HardLight},
    {"CISoftLightBlendMode", "Soft Light Blend Mode", Mode::SoftLight},
    {"CIDifferenceBlendMode", "Difference Blend Mode", Mode::Difference},
    {"CIExclusionBlendMode", "Exclusion Blend Mode", Mode::Exclusion},
    {"CILinearBurnBlendMode", "Linear Burn Blend Mode", Mode::LinearBurn},
    {"CILinearDodgeBlendMode", "Linear Dodge Blend Mode", Mode::LinearDodge},
    {"CIPinLightBlendMode", "Pin Light Blend Mode", Mode::PinLight},
    {"CISubtractBlendMode", "Subtract Blend Mode", Mode::Subtract},
    {"CIDivideBlendMode", "Divide Blend Mode", Mode::Divide},
    {"CIHueBlendMode", "Hue Blend Mode", Mode::Hue},
    {"CISaturationBlendMode", "Saturation Blend Mode", Mode::Saturation},
    {"CIColorBlendMode", "Color Blend Mode", Mode::Color},
    {"CILuminosityBlendMode", "Luminosity Blend Mode", Mode::Luminosity},
};

} // namespace

std::optional<CIBlendModes::Mode> CIBlendModes::modeForFilterName(const QString& name)
{
    // The match is exact and case-sensitive. A name outside the table, such as CIColorInvert,
    // gives nullopt, which callers must handle before using the mode.
    for (const CompositingEntry& e : entries) {
        if (name == QLatin1String(e.name))
            return e.mode;
    }
    return std::nullopt;
}

namespace CIBuiltInFilters {

void registerCompositingFilters()
{
    for (const CompositingEntry& e : entries) {
        // Copied so that the build function carries just the mode, not the row.
        const Mode mode = e.mode;
        CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
            QString::fromLatin1(e.name),
            QString::fromLatin1(e.displayName),
            {kCICategoryCompositeOperation, kCICategoryVideo},
            {CIBuiltInFilter::imageInput(kCIInputImageKey, QStringLiteral("Image")),
             CIBuiltInFilter::imageInput(kCIInputBackgroundImageKey, QStringLiteral("Background Image"))},
            [mode](const CIBuiltInFilter& f) {
                // Both images are read when the output is asked for, not at registration. Their
                // order matters: modes such as SourceOver give another result when image and
                // background are swapped.
                return CIBlendModes::compose(mode, f.image(kCIInputImageKey), f.image(kCIInputBackgroundImageKey));
            },
        });
    }
}

} // namespace CIBuiltInFilters

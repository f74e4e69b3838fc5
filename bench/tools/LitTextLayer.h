#pragma once

// The lit 3D text layer of the Blender comparison (bench/compare-blender.sh)
// and of its in-process benchmark (bench/Render3DFrameBench.cpp): "Glyphex"
// in DejaVu Sans Bold, bevelled with the data provider's defaults, centred in
// the picture and as wide as 90 % of it, its first spot on, its wall shadow
// on. Needs the 3D engine (an X server: `xvfb-run -a`).
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Support/TestPaths.h"

#include <QFont>
#include <QFontDatabase>
#include <QSizeF>

#include <memory>

namespace littext {

constexpr double kFontSize = 120.0;

inline QFont font()
{
    static const QString family = [] {
        const QString path = TestPaths::testData(QStringLiteral("Fonts/DejaVuSans-Bold.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setBold(true);
    font.setPointSizeF(kFontSize);
    return font;
}

// The layer in a picture of `size` pixels. Null, with `*error` set, when the
// engine cannot start or the text gives no outlines.
inline std::unique_ptr<GX3Layer> makeLayer(const QSizeF& size, const char** error)
{
    GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    if (!renderer || !renderer->isAvailable()) {
        *error = "the 3D renderer did not start (run under xvfb-run -a)";
        return nullptr;
    }
    QVariantMap attributes = GX3Layer::defaultStringAttributesWithFontSize(kFontSize);
    attributes.insert(GXEnvironment::fontAttributeName, QVariant::fromValue(font()));
    auto source = std::make_shared<GX3TextDataSource>(AttributedString(QStringLiteral("Glyphex"), attributes));
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, size, source);
    const QRectF placed = layer->bounds();
    if (!(placed.width() > 0 && placed.height() > 0)) {
        *error = "the text gave no outlines";
        return nullptr;
    }
    const double width = 0.9 * size.width();
    const double height = width * placed.height() / placed.width();
    layer->setBoundsWithoutBinding(QRectF((size.width() - width) / 2, (size.height() - height) / 2, width, height));

    GX3StyleUnit3D* style = layer->styleUnit3D();
    GX3LightingUnit3D* lighting = style->materialUnit()->lightingUnit();
    QVariantMap lights = lighting->lightDictionary();
    QVariantMap spots = lights.value(GX3LightingUnit3D::key_spotlights).toMap();
    QVariantMap spot = spots.value(QStringLiteral("Spot1")).toMap();
    spot.insert(GX3LightingUnit3D::key_state, true);
    spots.insert(QStringLiteral("Spot1"), spot);
    lights.insert(GX3LightingUnit3D::key_spotlights, spots);
    lighting->setLightDictionary(lights);
    style->shadowUnit()->setShowShadow(true);
    return layer;
}

} // namespace littext

// The document's rendered pictures (previews, export bitmaps) lay the layers
// on one by one, each over the area it changes: the picture must be the one
// the whole-area composition of every layer gives, whatever the layers'
// effects, blend modes, opacity, turns and export background.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A styled word: glow, drop shadow and stroke around a coloured fill.
std::shared_ptr<GX3Layer> styledWordLayer(const QString& word, const QRectF& frame, const QColor& color)
{
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(word, 40.0)));
    layer->setBoundsWithoutBinding(frame);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->gradientUnit()->setColor(color);
    style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 2.0)});
    style->strokeUnit()->setIsStroke(true);
    style->shadowUnit()->setIsShadow(true);
    style->shadowUnit()->setOffset(4.0);
    style->setIsGlow(true);
    return layer;
}

qint64 blendMode(const QString& name)
{
    return qint64(GXWorkspace::compositingFilters().indexOf(name));
}

// The largest difference of one channel between two pictures of one size,
// or 256 when their sizes differ.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
    return largest;
}

int opaquePixelCount(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < argb.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
        for (int i = 0; i < argb.width(); ++i)
            count += qAlpha(line[i]) > 0 ? 1 : 0;
    }
    return count;
}

class GX3DocumentPreviewCompositionTest : public OwnContainerTest
{
};

} // namespace

TEST_F(GX3DocumentPreviewCompositionTest, LayerByLayerPictureEqualsTheWholeAreaComposition)
{
    const struct
    {
        const char* name;
        QString exportType;
        std::function<void(GX3Document&)> design;
    } rows[] = {
        {"overlapping styled words", QString(),
         [](GX3Document& d) {
             for (int i = 0; i < 8; ++i)
                 d.addLayer(styledWordLayer(QStringLiteral("Word"),
                                            QRectF(4 + (i % 4) * 30.5, 6 + (i / 4) * 33.25, 90, 40),
                                            QColor::fromHsv(i * 40, 200, 230)));
         }},
        {"blend modes, opacity, turns, a hidden layer, a layer off the page", QString(),
         [](GX3Document& d) {
             d.addLayer(styledWordLayer(QStringLiteral("Base"), QRectF(10, 10, 120, 60), QColor(30, 160, 90)));
             auto multiplied = styledWordLayer(QStringLiteral("Mul"), QRectF(40, 20, 90, 50), QColor(200, 40, 40));
             multiplied->setCompositeOperation(blendMode(QStringLiteral("CIMultiplyBlendMode")));
             d.addLayer(multiplied);
             auto faded = core3test::rectangleLayer(QRectF(20.3, 30.7, 50, 30));
             faded->setOpacity(0.55);
             faded->setAngle(30.0);
             d.addLayer(std::shared_ptr<GX3Layer>(std::move(faded)));
             auto screened = styledWordLayer(QStringLiteral("Scr"), QRectF(-30, 50, 90, 40), QColor(40, 40, 220));
             screened->setTag(GX3Layer::kTagScreenLayer);
             d.addLayer(screened);
             auto hidden = core3test::rectangleLayer(QRectF(0, 0, 160, 90));
             hidden->setVisible(false);
             d.addLayer(std::shared_ptr<GX3Layer>(std::move(hidden)));
             auto difference = styledWordLayer(QStringLiteral("Dif"), QRectF(100, 40, 90, 40), QColor(250, 200, 0));
             difference->setCompositeOperation(blendMode(QStringLiteral("CIDifferenceBlendMode")));
             d.addLayer(difference);
             d.addLayer(styledWordLayer(QStringLiteral("Top"), QRectF(60, 45, 80, 40), QColor(240, 120, 200)));
         }},
        {"an export background under the words", QStringLiteral("public.jpeg"),
         [](GX3Document& d) {
             d.addLayer(styledWordLayer(QStringLiteral("One"), QRectF(5, 5, 90, 40), QColor(90, 30, 160)));
             d.addLayer(styledWordLayer(QStringLiteral("Two"), QRectF(50, 35, 90, 40), QColor(20, 180, 200)));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GX3Document document;
        document.setSize(QSizeF(160, 90));
        row.design(document);
        document.setExportDocumentType(row.exportType);
        const double scale = 2.5;
        const QRectF area(0, 0, 400, 225);

        const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
        const QList<GX3Layer*> layers = document.layerPointers();
        const QImage whole = CIContext().createImage(document.createLayersImage(layers, area, scale), area);

        ASSERT_EQ(composed.size(), QSize(400, 225));
        EXPECT_GT(opaquePixelCount(composed), 400 * 225 / 10);
        EXPECT_LE(largestChannelDifference(composed, whole), 1);
    }
}

TEST_F(GX3DocumentPreviewCompositionTest, LargeLayersRenderedOneAfterAnotherEqualTheWholeAreaComposition)
{
    // At this scale each word's picture holds over a million pixels and is
    // rendered alone; the small ones between them side by side.
    GX3Document document;
    document.setSize(QSizeF(160, 90));
    document.addLayer(styledWordLayer(QStringLiteral("Large"), QRectF(10, 8, 120, 66), QColor(30, 160, 90)));
    for (int i = 0; i < 3; ++i)
        document.addLayer(styledWordLayer(QStringLiteral("s"), QRectF(4 + i * 40, 60, 14, 8), QColor(200, 40, 40)));
    document.addLayer(styledWordLayer(QStringLiteral("Over"), QRectF(30, 14, 124, 70), QColor(40, 40, 220)));
    const double scale = 10.0;
    const QRectF area(0, 0, 1600, 900);
    const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
    const QImage whole = CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
    ASSERT_EQ(composed.size(), QSize(1600, 900));
    EXPECT_GT(opaquePixelCount(composed), 1600 * 900 / 4);
    EXPECT_LE(largestChannelDifference(composed, whole), 1);
}

TEST_F(GX3DocumentPreviewCompositionTest, PreviewOfManyStackedLayersEqualsTheWholeAreaComposition)
{
    GX3Document document;
    document.setSize(QSizeF(64, 36));
    for (int i = 0; i < 40; ++i)
        document.addLayer(styledWordLayer(QStringLiteral("Stack"), QRectF(2 + (i % 7) * 1.7, 3 + (i % 5) * 2.1, 42, 20),
                                          QColor::fromHsv((i * 37) % 360, 200, 230)));
    const QImage preview = document.previewImageWithFitSize(256, 1.0);
    const double scale = 256.0 / 64.0;
    const QRectF area(0, 0, 256, 144);
    const QImage whole =
        CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
    ASSERT_EQ(preview.size(), QSize(256, 144));
    EXPECT_GT(opaquePixelCount(preview), 256 * 144 / 10);
    EXPECT_LE(largestChannelDifference(preview, whole), 1);
}

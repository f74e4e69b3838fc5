// Saving a design twice with a change between: the package's preview and
// thumbnail show the design as it was saved.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Both tests judge the files on disk rather than the document in memory: each writes a design,
// opens it through the application, edits it, saves it with the window's command and reads the
// JPEGs back from the package.
class GXSavePreviewRoadTest : public WindowRoadTest
{
protected:
    // The package is a directory and `name` a path inside it. A file that cannot be opened reads
    // as an empty array, just like an empty file.
    static QByteArray packageFile(const QString& package, const QString& name)
    {
        QFile file(QDir(package).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(GXSavePreviewRoadTest, ASecondSaveWritesThePreviewOfTheChangedDesign)
{
    GX3Document design;
    design.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
    design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 200, 120)));
    const QString path = save(design, QStringLiteral("Saved.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    window->performCommand("saveDocument:", nullptr);
    settle();
    const QByteArray first = packageFile(path, QStringLiteral("Quicklook/Preview.jpg"));
    const QByteArray firstThumb = packageFile(path, QStringLiteral("Quicklook/Thumbnail.jpg"));
    // A missing preview would read as empty and differ from any real one, so the comparison after
    // the second save needs this check.
    ASSERT_FALSE(first.isEmpty());

    // The 200 × 120 rectangle goes from (40, 40) to (300, 150) and ends at (500, 270), still on
    // the 540 × 300 page, so the picture has to change.
    document->layerAtIndex(0)->setOriginPoint(QPointF(300, 150));
    document->updateChangeCount(Document::ChangeType::Done);
    window->performCommand("saveDocument:", nullptr);
    settle();
    const QByteArray second = packageFile(path, QStringLiteral("Quicklook/Preview.jpg"));
    EXPECT_NE(first, second);
    EXPECT_NE(firstThumb, packageFile(path, QStringLiteral("Quicklook/Thumbnail.jpg")));
}

// Where no layer covers the page, the saved preview and thumbnail (JPEGs,
// without transparency) show the page's white, not black; the layer itself
// is still there.
TEST_F(GXSavePreviewRoadTest, ThePreviewShowsThePageWhereNoLayerCoversIt)
{
    GX3Document design;
    design.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
    // Covers x from 0 to 270 of 540 at full height: exactly the left half.
    design.addLayer(core3test::rectangleLayer(QRectF(0, 0, 270, 300)));
    const QString path = save(design, QStringLiteral("Page.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    // One unit is enough for an edit and leaves the points sampled below, at mid-height, far from
    // the layer's edges.
    document->layerAtIndex(0)->setOriginPoint(QPointF(0, 1));
    document->updateChangeCount(Document::ChangeType::Done);
    window->performCommand("saveDocument:", nullptr);
    settle();
    for (const char* name : {"Quicklook/Preview.jpg", "Quicklook/Thumbnail.jpg"}) {
        SCOPED_TRACE(name);
        const QImage picture = QImage::fromData(packageFile(path, QLatin1String(name)), "JPEG");
        ASSERT_FALSE(picture.isNull());
        // The right half is bare page, the left half the layer.
        const QColor page = picture.pixelColor(picture.width() * 3 / 4, picture.height() / 2);
        // JPEG is lossy, so near-white is accepted instead of exactly 255.
        EXPECT_GT(page.red(), 240);
        EXPECT_GT(page.green(), 240);
        EXPECT_GT(page.blue(), 240);
        // Sampling by fractions suits both picture sizes: at a width of 540 the points are x = 135
        // and x = 405, either side of the edge at 270.
        EXPECT_NE(picture.pixelColor(picture.width() / 4, picture.height() / 2), page);
    }
}

// A picture copied in another program (xclip offering a PNG on the X
// clipboard) pasted with Ctrl+V into a document window opened through the
// application, saved, and opened again in a run that no longer has the
// pasted file: the picture is the user's own on the canvas, in the layers
// panel and in the package.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Graphics/Image.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Canvas/Clipboard/ClipboardOffer.h"
#include "Tests/Support/RequiredTools.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Four quadrants of their own colours, so that a picture put in its place
// (or a plain square) shows.
const QColor kQuadrants[] = {QColor(220, 30, 30), QColor(30, 180, 40), QColor(30, 60, 220), QColor(240, 210, 20)};

QImage quadrants()
{
    QImage image(QSize(120, 80), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, kQuadrants[(y < 40 ? 0 : 2) + (x < 60 ? 0 : 1)]);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

class GXPastedPictureRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        if (const char* missing = clipboardPeerMissing())
            GLYPHEX_SKIP_FOR_MISSING_TOOL(missing);
        WindowRoadTest::SetUp();
    }

    QString writeEmpty()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        return save(design, QStringLiteral("Paste.gyx4"));
    }

    // The quadrants' colours where the canvas shows the layer.
    static void expectQuadrantsOnCanvas(GXWindowController* window, GX3Layer* layer)
    {
        const QImage canvas = shot(window);
        const QRectF box = layer->bounds();
        const double height = canvas.height();
        for (int i = 0; i < 4; ++i) {
            // The picture's top row is the layer's top (largest y).
            const double x = box.left() + box.width() * (i % 2 == 0 ? 0.25 : 0.75);
            const double y = box.top() + box.height() * (i < 2 ? 0.75 : 0.25);
            const QColor shown = canvas.pixelColor(int(x), int(height - y));
            EXPECT_TRUE(near(shown, kQuadrants[i])) << "quadrant " << i << ": " << shown.name().toStdString();
        }
    }

    // The row's picture in the layers panel shows the picture's colours, not
    // one flat silhouette.
    static void expectQuadrantsInThumbnail(GXWindowController* window, qsizetype index)
    {
        GXLayersPanelController* panel = window->layersPanelController();
        ASSERT_NE(panel, nullptr);
        const int row = int(panel->rowForDocumentIndex(index));
        const int column = int(GXLayersPanelModel::columnIdentifiers.indexOf(QStringLiteral("preview")));
        const QImage thumbnail =
            panel->model()->data(panel->model()->index(row, column), Qt::DecorationRole).value<QImage>();
        ASSERT_FALSE(thumbnail.isNull());
        for (const QColor& colour : kQuadrants) {
            bool found = false;
            for (int y = 0; y < thumbnail.height() && !found; ++y)
                for (int x = 0; x < thumbnail.width() && !found; ++x)
                    found = near(thumbnail.pixelColor(x, y), colour);
            EXPECT_TRUE(found) << colour.name().toStdString();
        }
    }
};

} // namespace

TEST_F(GXPastedPictureRoadTest, APastedPictureIsSavedWithTheDocumentAndComesBack)
{
    const QString path = writeEmpty();
    ASSERT_FALSE(path.isEmpty());
    const QImage original = quadrants();
    const QString png = folder.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(original.save(png));

    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());

    // Ctrl+V with the other program's picture on the clipboard.
    {
        ClipboardOffer clipboard(QStringLiteral("image/png"), png);
        ASSERT_TRUE(clipboard.offers(QStringLiteral("image/png")));
        window->editView()->setFocus();
        QTest::keySequence(window, QKeySequence::Paste);
        settle();
    }
    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* pasted = document->layerAtIndex(0);
    EXPECT_EQ(pasted->tag(), GX3Layer::kTagConvertedPictureLayer);
    const QString reference = pasted->styleUnit2D()->textureUnit()->dataRef();
    ASSERT_FALSE(reference.isEmpty());
    expectQuadrantsOnCanvas(window, pasted);
    expectQuadrantsInThumbnail(window, 0);

    // File > Save: the picture goes into the package.
    QAction* saveItem = GXMainMenu::findItem(window->menuBar(), "saveDocument:");
    ASSERT_NE(saveItem, nullptr);
    saveItem->trigger();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->refusedResources().isEmpty()) << document->refusedResources().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(QDir(path).filePath(QStringLiteral("Resources/") + reference)));

    // Close, and open again as a later run would: without this run's copy.
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ui.controller().documents().isEmpty());
    ASSERT_TRUE(QFile::remove(QDir(GXWorkspace::getSandboxResourcesPath()).filePath(reference)));

    GXWindowController* again = open(ui, path);
    ASSERT_NE(again, nullptr);
    auto* reopened = qobject_cast<GX3Document*>(again->document());
    ASSERT_EQ(reopened->layerCount(), 1);
    GX3Layer* kept = reopened->layerAtIndex(0);
    EXPECT_EQ(kept->styleUnit2D()->textureUnit()->dataRef(), reference);
    const QImage texture =
        kept->styleUnit2D()->textureUnit()->texture().toQImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(texture.size(), original.size());
    for (int i = 0; i < 4; ++i) {
        const QPoint at((i % 2 == 0 ? 30 : 90), (i < 2 ? 20 : 60));
        EXPECT_TRUE(near(texture.pixelColor(at), kQuadrants[i], 2)) << "quadrant " << i;
    }
    expectQuadrantsOnCanvas(again, kept);
    expectQuadrantsInThumbnail(again, 0);
    again->close();
}

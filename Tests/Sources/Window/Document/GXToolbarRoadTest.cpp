// The document window's toolbar and canvas, opened through the
// application: the AI button's mark for a document whose AI parameters came
// with its file, the Design Gallery button, the range slider's segments, a
// panel faded out, and a preview picture in place of the page.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXRangeSlider.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXToolbarRoadTest : public WindowRoadTest
{
protected:
    GXWindowController* openDesign(GXApplicationUI& ui, const QString& name, const QString& prompt = QString())
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        design.addLayer(core3test::rectangleLayer(QRectF(100, 80, 200, 140)));
        if (!prompt.isEmpty())
            design.aiProperties()->setValueForKeyPath(QStringLiteral("aiPrompt"), prompt);
        const QString path = save(design, name);
        return path.isEmpty() ? nullptr : open(ui, path);
    }
};

} // namespace

// The AI button carries a red mark while the document's AI parameters came
// with its file; a document without them shows none.
TEST_F(GXToolbarRoadTest, TheAIButtonIsMarkedForADocumentWithAIParameters)
{
    GXApplicationUI ui;
    GXWindowController* plain = openDesign(ui, QStringLiteral("Plain.gyx4"));
    ASSERT_NE(plain, nullptr);
    GXIconButton* button = plain->toolbarAiButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("AI"));
    EXPECT_FALSE(button->markColor().isValid());

    GXWindowController* ai = openDesign(ui, QStringLiteral("Prompted.gyx4"), QStringLiteral("a lighthouse at dusk"));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->toolbarAiButton()->markColor(), QColor(Qt::red));
    EXPECT_FALSE(plain->toolbarAiButton()->markColor().isValid());
    ai->close();
    plain->close();
}

// A click on the toolbar's Design Gallery button shows the application's
// gallery.
TEST_F(GXToolbarRoadTest, TheDesignGalleryButtonOpensTheGallery)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui, QStringLiteral("Gallery.gyx4"));
    ASSERT_NE(window, nullptr);
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    ASSERT_FALSE(gallery->isWindowVisible());
    GXIconButton* button = window->designGalleryButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Design Gallery"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(gallery->isWindowVisible());
    gallery->close();
    window->close();
}

// The toolbar's range slider starts with its three segments: a range, a
// dot and a range.
TEST_F(GXToolbarRoadTest, TheRangeSliderStartsWithThreeSegments)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui, QStringLiteral("Range.gyx4"));
    ASSERT_NE(window, nullptr);
    GXRangeSlider* slider = window->rangeSlider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->segmentCount(), 3);
    EXPECT_DOUBLE_EQ(slider->segmentAt(0).value("fromValue").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(slider->segmentAt(0).value("toValue").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(slider->segmentAt(1).value("fromValue").toDouble(), 0.4);
    EXPECT_TRUE(slider->segmentAt(1).value("isDot").toBool());
    EXPECT_DOUBLE_EQ(slider->segmentAt(2).value("fromValue").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(slider->segmentAt(2).value("toValue").toDouble(), 1.0);
    window->close();
}

// A pop-over panel the window shows is active until its fade-out ends:
// the panel is then hidden (and whole again for its next showing).
TEST_F(GXToolbarRoadTest, AFadedPanelClosesAndEndsTheActiveState)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui, QStringLiteral("Fade.gyx4"));
    ASSERT_NE(window, nullptr);
    QWidget panel(window, Qt::Tool);
    panel.resize(160, 90);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(window->isPopOverPanelActive());
    window->popOverPanelWillShow(&panel);
    EXPECT_TRUE(window->isPopOverPanelActive());
    window->fadeOutAndCloseWindow(&panel);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 2000));
    EXPECT_FALSE(window->isPopOverPanelActive());
    EXPECT_DOUBLE_EQ(panel.windowOpacity(), 1.0);
    window->close();
}

// A preview picture takes the page's place at its own size, and while it
// shows the selection draws no frame or handles; without it the page and
// the frame come back.
TEST_F(GXToolbarRoadTest, APreviewPictureReplacesThePageAndHidesTheOverlay)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui, QStringLiteral("Preview.gyx4"));
    ASSERT_NE(window, nullptr);
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes(IndexSet{0});
    settle();
    const QImage selected = canvas->grab().toImage();
    canvas->setSelectedLayerIndexes(IndexSet());
    settle();
    const QImage plain = canvas->grab().toImage();
    ASSERT_NE(selected, plain);

    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 90));
    // The top half a different colour: the picture shows upright.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            picture.setPixelColor(x, y, QColor(200, 0, 140));
    canvas->setPreviewBackImage(picture, QSizeF(400, 300));
    settle();
    const QImage page = grabDocument(window);
    // Outside the rectangle layer (100..300 × 80..220, y up): the picture.
    EXPECT_EQ(page.pixelColor(40, 40), QColor(200, 0, 140));
    EXPECT_EQ(page.pixelColor(40, 260), QColor(0, 200, 90));
    canvas->setSelectedLayerIndexes(IndexSet{0});
    settle();
    const QImage withSelection = canvas->grab().toImage();
    canvas->setSelectedLayerIndexes(IndexSet());
    settle();
    EXPECT_EQ(withSelection, canvas->grab().toImage());

    canvas->setPreviewBackImage(QImage(), QSizeF());
    canvas->setSelectedLayerIndexes(IndexSet{0});
    settle();
    EXPECT_EQ(canvas->grab().toImage(), selected);
    window->close();
}

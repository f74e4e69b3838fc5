// A 3D text layer added from the toolbar's add-layer menu takes the arrow
// keys at once: the click on the toolbar leaves the keyboard with the canvas
// (a real X server, xvfb-run, for the engine).
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXNewLayerKeysRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

} // namespace

TEST_F(GXNewLayerKeysRoadTest, ANew3DTextLayerMovesWithTheArrowKeysAtOnce)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(480, 360));
    design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 100, 60)));
    GXApplicationUI ui;
    GXWindowController* window = open(ui, save(design, QStringLiteral("Keys.gyx4")));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);

    // A click on a toolbar control (the inspector's toggle, twice) leaves
    // the keyboard with the canvas; the add-layer menu's "3D Text" row then
    // adds the layer, as the toolbar's first button offers it.
    ASSERT_FALSE(window->toolbarButtons().isEmpty());
    GXIconButton* inspector = window->toolbarButtons().last();
    QTest::mouseClick(inspector, Qt::LeftButton);
    QTest::mouseClick(inspector, Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), window->editView());
    QAction* threeD = nullptr;
    for (QAction* row : window->addLayerMenu()->actions())
        if (GXWorkspaceWidgets::actionOf(row) == "add3DLayer")
            threeD = row;
    ASSERT_NE(threeD, nullptr);
    threeD->trigger();
    settle();
    ASSERT_EQ(document->layerCount(), 2);
    GX3Layer* layer = document->layerAtIndex(1);
    ASSERT_TRUE(layer->is3D());

    // No click on the canvas: the keys go where the window's keyboard is.
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys, window->editView());
    const QPointF before = layer->originPoint();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(keys, Qt::Key_Right);
        settle();
    }
    EXPECT_GT(layer->originPoint().x(), before.x());
    EXPECT_DOUBLE_EQ(layer->originPoint().y(), before.y());
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// A shape picked in the shapes browser while a 3D text layer of tag 0 is
// selected (a layer of a gallery design, say) replaces the layer's content;
// undo brings back the text and exactly the frame the layer had, as the
// canvas's selection frame shows it. Needs the engine (xvfb-run).

#include "Sources/Window/Content/GXContentReplacement.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GXShapeOn3DTextEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXShapeOn3DTextEndToEndTest, UndoRestoresTheTextAndItsFrame)
{
    GX3Document document;
    document.setSize(QSizeF(800, 600));
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(true, document.size());
    text->setTag(0);
    document.addLayer(text);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXView* canvas = window.editView();
    canvas->setSelectedLayerIndexes(IndexSet{0});
    const QRectF before = text->bounds();
    ASSERT_FALSE(before.isEmpty());
    const QRectF frameBefore = canvas->selectedLayersBounds();

    // A click on the star of the shapes grid.
    const QVariantMap star{{QStringLiteral("DataType"), QStringLiteral("Shape")},
                           {QStringLiteral("ShapeType"), 26},
                           {QStringLiteral("ContentDimensions"), GeometryStrings::stringFromSize(QSizeF(94, 90))}};
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification,
                                             window.contentSourceController(), star);
    EXPECT_EQ(text->dataSource()->sourceType(), GX3SourceTypeShape);
    EXPECT_EQ(document.layerCount(), 1);

    document.undoManager()->undo();
    EXPECT_EQ(text->dataSource()->sourceType(), GX3SourceTypeText);
    EXPECT_EQ(text->bounds(), before);
    EXPECT_EQ(canvas->selectedLayersBounds(), frameBefore);
    document.undoManager()->redo();
    document.undoManager()->undo();
    EXPECT_EQ(text->bounds(), before);
    EXPECT_EQ(canvas->selectedLayersBounds(), frameBefore);
}

// The templates page of a real document window on a first run: My Styles
// is reached through the category pop-up, its Add button saves the design
// as the first template, and a library template clicked in the list brings
// its layers into the document, the text of them selected, undone as one
// step.

#include "Sources/Window/Content/GXTemplatesController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXMyStylesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        // One library category with one template: a text layer alone.
        GX3Document sample;
        sample.setSize(QSizeF(400, 240));
        sample.addLayer(GX3Layer::defaultLayer3D(false, sample.size()));
        GX3Document::PackageOptions options;
        options.preview = false;
        const Result<FileWrapper> package = sample.fileWrapperOfType(GX3Document::documentType, options);
        ASSERT_TRUE(package.isOk());
        const QString basic = GXWorkspace::styleTemplatePath() + QStringLiteral("/Basic");
        QDir().mkpath(basic);
        ASSERT_TRUE(package->writeToPath(basic + QStringLiteral("/Teal.gyxstyle")).isOk());

        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(600, 400));
        std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document->size());
        text->setTag(0);
        document->addLayer(text);
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->editView()->selectLayerAtIndex(0);
    }
    void TearDown() override
    {
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    GXTemplatesController* templatesPage()
    {
        window->contentSourceController()->selectTabViewItemAtIndex(0);
        QApplication::processEvents();
        return qobject_cast<GXTemplatesController*>(window->contentSourceController()->templatesController());
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXMyStylesWindowTest, AFirstTemplateIsAddedAndALibraryTemplateBringsItsLayers)
{
    GXTemplatesController* page = templatesPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->customStyles());
    QComboBox* categories = page->categoryPopUpButton();
    ASSERT_TRUE(categories->isVisible());

    // My Styles, chosen in the pop-up, offers Add although it is empty.
    const int mine = page->indexOfTag(GXTemplatesController::kTagMyStyles);
    ASSERT_GE(mine, 0);
    categories->setCurrentIndex(mine);
    emit categories->activated(mine);
    QPushButton* add = page->addButtonControl();
    ASSERT_TRUE(add->isVisible());
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    const QString first = GXWorkspace::getSandboxCustomStylesPath() + QStringLiteral("/Template 00001.gyxstyle");
    EXPECT_TRUE(QFileInfo(first + QStringLiteral("/doc.thread")).isFile());
    ASSERT_EQ(page->templateItems(), QStringList{first});
    // Dropping layers is taken from now on, and the new template can go.
    page->templatesCollectionView()->setCurrentRow(0);
    EXPECT_TRUE(page->deleteButtonControl()->isEnabled());

    // The library template, clicked with the text layer selected: its layer
    // comes on top and is selected; one undo takes it away.
    categories->setCurrentIndex(0);
    emit categories->activated(0);
    ASSERT_EQ(page->templateItems().size(), 1);
    QListWidget* list = page->templatesCollectionView();
    QApplication::processEvents();
    const QRect item = list->visualItemRect(list->item(0));
    ASSERT_TRUE(item.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_EQ(window->editView()->selectedLayerIndexes(), IndexSet{1});
    EXPECT_TRUE(document->layerAtIndex(1)->dataSource()->isTextSource());
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("REPLACE_TEMPLATE"));
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), 1);
}

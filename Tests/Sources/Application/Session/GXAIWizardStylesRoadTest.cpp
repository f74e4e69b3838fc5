// The AI style presets through the running application, offscreen: with
// presets in the application's store, the wizard of a document window turns
// style use on, opens the style browser from the style picture, and a click
// on a preset puts it into the document's parameter set and the picture.
#include "Sources/Application/GXApplication.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/AIWizardRoadSupport.h"
#include "Tests/Support/AIWizardTestSupport.h"

#include <QToolButton>

namespace {

class GXAIWizardStylesRoadTest : public AIWizardRoadTest
{
};

} // namespace

TEST_F(GXAIWizardStylesRoadTest, ABrowserClickChoosesThePreset)
{
    const QString path = saveAIRoadDesign(QStringLiteral("Styles.gyx4"), QSizeF(400, 400), QRectF(20, 20, 200, 120));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{}, {}});
    GXAIStore* store = session.ui().aiStore();
    ASSERT_NE(store, nullptr);
    const struct
    {
        const char* name;
        QColor color;
    } presets[] = {{"Copper", QColor(200, 110, 40)}, {"Neon", QColor(40, 220, 90)}, {"Ice", QColor(60, 120, 230)}};
    for (const auto& preset : presets) {
        const QVariantMap record{
            {QStringLiteral("version"), 1},
            {QStringLiteral("prompt"), QStringLiteral("in %1").arg(QLatin1String(preset.name))},
            {QStringLiteral("imageData"), aiwizardtest::pngOfColor(preset.color, QSize(60, 60))},
            {QStringLiteral("properties"), QVariantMap{{QStringLiteral("sampling_steps"), 31}}}};
        ASSERT_TRUE(store->addAIStyle(record, QLatin1String(preset.name), true));
    }

    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    GXAIPropertyStorage* set = document->aiProperties(1);

    // Style use on: the first preset by name.
    QTest::mouseClick(wizard->aiStyleCheckButton(), Qt::LeftButton);
    EXPECT_TRUE(set->aiUseStyle());
    EXPECT_EQ(set->aiStyleName(), QStringLiteral("Copper"));

    // The style picture opens the browser; a click on "Neon" (the third by
    // name) chooses it.
    QTest::mouseClick(wizard->aiStyleImageView(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->isStyleBrowserShown(); }, 2000));
    GXCollectionView* view = wizard->aiStyleCollectionView();
    const QModelIndex neon = view->model()->index(2, 0);
    QTest::qWait(20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(neon).center());
    EXPECT_EQ(set->aiStyleName(), QStringLiteral("Neon"));
    EXPECT_TRUE(set->aiUseStyle());
    EXPECT_EQ(set->aiSamplingSteps(), 31);
    const QImage shown = wizard->aiStyleImageView()->image().toQImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(40, 220, 90));
    // The browser shows the choice.
    auto* item = qobject_cast<GXTextureBrowserCollectionViewItem*>(view->indexWidget(view->model()->index(2, 0)));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->textField()->isSelected());

    wizard->toggleAiStyleBrowserPanel(wizard->aiStyleImageView());
    // Choosing a style is a change of the document; cleared, so that closing
    // asks nothing about saving.
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeType::Cleared);
    wizard->close();
    window->close();
    QTest::qWait(50);
}

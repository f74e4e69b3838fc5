// The AI wizard's info view and annotation panel: the info values read from
// a history entry (old entries too), the view's lines, showing, fitting and
// hiding it, applying its parameters; the panel's variants, its message
// field, its placement, its buttons and the keys they store; and an error
// of the AI service's stand-in reaching the panel of a real wizard of a
// real document window.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXStackView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Sources/Window/AIWizard/GXAIWizardAnnotationPanel.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/AIWizardRoadSupport.h"
#include "Tests/Support/AppearanceTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

namespace {

// Answers nothing; the wizard only needs a service to be able to generate.
GXAIWizardService panelsTestService()
{
    GXAIWizardService s;
    s.serveData = [](const QVariantMap&, GXAIWizardService::AnswerCallback, GXAIWizardService::AnswerCallback) {
        return QStringLiteral("panels-1");
    };
    s.cancel = [](const QString&) {};
    s.closeTaskForRequestID = [](const QString&) {};
    s.unavailableReason = [] { return QString(); };
    s.prepareRequest = [](GX3Document&, GX3Layer*, const QVariantMap& parameters) { return parameters; };
    return s;
}

QImage panelsTestPicture(int width, int height, QColor color)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}

// A history entry as the wizard records one.
QVariantMap panelsTestEntry(const QVariantMap& params, QColor color)
{
    const QImage picture = panelsTestPicture(512, 256, color);
    return {{GX3Document::key_params, params},
            {GX3Document::key_images, QVariantList{picture, picture}},
            {GX3Document::key_imageIndex, quint64(0)},
            {GX3Document::key_srcImage, panelsTestPicture(332, 166, Qt::white)}};
}

class GXAIWizardPanelsTest : public AIWizardRoadTest
{
protected:
    // A document with two results: "a copper bell" with a style, and "a
    // glass bird" without one; the wizard shown for it at a fixed size.
    void openPanelsWizard(const QString& type = GXAIWizardWindow::AIWizardWindow,
                          QSize windowSize = QSize(1000, 720))
    {
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(500, 500));
        document->addLayer(core3test::rectangleLayer(QRectF(10, 10, 250, 250)));
        QVariantMap first = GXAIPropertyStorage::defaults();
        first.insert(QStringLiteral("prompt"), QStringLiteral("a copper bell"));
        first.insert(QStringLiteral("negative_prompt"), QStringLiteral("blur"));
        first.insert(QStringLiteral("use_style"), true);
        first.insert(QStringLiteral("style_name"), QStringLiteral("Neon"));
        first.insert(QStringLiteral("style_amount"), 0.5);
        first.insert(QStringLiteral("sampler_name_new"), QStringLiteral("dpmpp_2m"));
        first.insert(QStringLiteral("sampling_steps"), 23);
        first.insert(QStringLiteral("seed"), QStringLiteral("4242"));
        QVariantMap second = GXAIPropertyStorage::defaults();
        second.insert(QStringLiteral("prompt"), QStringLiteral("a glass bird"));
        second.insert(QStringLiteral("negative_prompt"), QString());
        second.insert(QStringLiteral("use_style"), false);
        document->aiGeneratedHistoryArray() << panelsTestEntry(first, QColor(200, 60, 60))
                                            << panelsTestEntry(second, QColor(60, 60, 200));
        wizard = std::make_unique<GXAIWizardWindow>(type);
        wizard->setService(panelsTestService());
        wizard->resize(windowSize);
        wizard->showDialog(document.get(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        QTest::qWait(30);
    }

    QLabel* infoField(const char* name) const
    {
        return wizard->infoView()->findChild<QLabel*>(QLatin1String(name));
    }

    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXAIWizardWindow> wizard;
};

} // namespace

// ---- Info values ------------------------------------------------------------------------------

// The entry's parameter dictionary read into the info values: absent keys
// read as NO or 0 except those kept from before; the older entries' image
// switch and prompt-only flag stand for the shape and style switches.
TEST(GXAIWizardInfoValuesTest, RestoreInfoParametersTable)
{
    struct Case
    {
        const char* name;
        QVariantMap params;
        bool keepShape;
        bool sourceStyle;
        bool imageAsInput;
        bool promptOnly;
    };
    const auto dict = [](std::initializer_list<std::pair<const char*, QVariant>> pairs) {
        QVariantMap map;
        for (const auto& [key, value] : pairs)
            map.insert(QLatin1String(key), value);
        return map;
    };
    // Held before each case: both switches on.
    const Case cases[] = {
        {"current, source style on", dict({{"use_keep_original_shape", true}, {"use_source_design_style", true}}),
         true, true, true, false},
        {"current, source style off", dict({{"use_keep_original_shape", true}, {"use_source_design_style", false}}),
         true, false, true, true},
        {"current, shape off", dict({{"use_keep_original_shape", false}, {"use_source_design_style", true}}), false,
         true, false, false},
        {"old, image off", dict({{"use_image_as_input", false}, {"prompt_only", false}}), false, false, false, true},
        {"old, image on, prompt only", dict({{"use_image_as_input", true}, {"prompt_only", true}}), true, false,
         false, true},
        {"old, image on, not prompt only", dict({{"use_image_as_input", true}, {"prompt_only", false}}), true, true,
         false, true},
        {"old, image on, no prompt-only key keeps the style switch", dict({{"use_image_as_input", true}}), true, true,
         false, true},
        {"neither keeps both switches", dict({}), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXAIWizardInfoValues info;
        info.aiInfoUseKeepOriginalShape = true;
        info.aiInfoUseSourceDesignStyle = true;
        info.restore(c.params);
        EXPECT_EQ(info.aiInfoUseKeepOriginalShape, c.keepShape);
        EXPECT_EQ(info.aiInfoUseSourceDesignStyle, c.sourceStyle);
        EXPECT_EQ(info.aiInfoImageAsInputCheck, c.imageAsInput);
        EXPECT_EQ(info.aiInfoPromptOnlyCheck, c.promptOnly);
    }
}

// Values read, values defaulted and values kept from the entry read before.
TEST(GXAIWizardInfoValuesTest, ReadDefaultedAndKeptValues)
{
    GXAIWizardInfoValues info;
    info.restore({{QStringLiteral("guidance_scale"), 7.5},
                  {QStringLiteral("controlnet_scale"), 0.6},
                  {QStringLiteral("strength"), 0.25},
                  {QStringLiteral("sampling_steps"), 30},
                  {QStringLiteral("segment_control"), true},
                  {QStringLiteral("depth_check"), true},
                  {QStringLiteral("use_refiner"), true},
                  {QStringLiteral("refiner_percentage"), 0.8},
                  {QStringLiteral("sampler_name_new"), QStringLiteral("euler")},
                  {QStringLiteral("scheduler_name"), QStringLiteral("karras")},
                  {QStringLiteral("loraName"), QStringLiteral("ink")},
                  {QStringLiteral("use_style"), true},
                  {QStringLiteral("style_name"), QStringLiteral("Neon")},
                  {QStringLiteral("style_amount"), 0.5},
                  {QStringLiteral("num_images"), 2},
                  {QStringLiteral("seed"), QStringLiteral("77")},
                  {QStringLiteral("upscale_rate"), 4},
                  {QStringLiteral("prompt"), QStringLiteral("a lamp")},
                  {QStringLiteral("negative_prompt"), QStringLiteral("dust")}});
    EXPECT_DOUBLE_EQ(info.aiInfoParam1, 7.5);
    EXPECT_DOUBLE_EQ(info.aiInfoParam2, 0.6);
    EXPECT_DOUBLE_EQ(info.aiInfoParam3, 0.75);
    EXPECT_EQ(info.aiInfoSamplingSteps, 30);
    EXPECT_TRUE(info.aiInfoUniversalCheck);
    EXPECT_TRUE(info.aiInfoSegmentControlCheck);
    EXPECT_EQ(info.aiInfoUniversalConditionString, QStringLiteral("YES"));
    EXPECT_EQ(info.aiInfoDepthConditionString, QStringLiteral("YES"));
    EXPECT_EQ(info.aiInfoCannyConditionString, QStringLiteral("NO"));
    EXPECT_TRUE(info.aiInfoRefinerCheck);
    EXPECT_TRUE(info.aiInfoUseRefiner);
    EXPECT_EQ(info.aiInfoSamplerName, QStringLiteral("euler"));
    EXPECT_EQ(info.aiInfoStyleName, QStringLiteral("Neon"));
    EXPECT_EQ(info.styleLine(), QStringLiteral("Style: Neon (0.50)"));

    // A second entry with almost nothing: numbers and switches read 0 and
    // NO, names empty; the texts, seed, LoRA, refiner percentage, number of
    // pictures and upscale rate stay.
    info.restore({{QStringLiteral("style_name"), QStringLiteral("Neon")}});
    EXPECT_DOUBLE_EQ(info.aiInfoParam1, 0.0);
    EXPECT_DOUBLE_EQ(info.aiInfoParam3, 1.0);
    EXPECT_EQ(info.aiInfoSamplingSteps, 0);
    EXPECT_FALSE(info.aiInfoDepthCheck);
    EXPECT_EQ(info.aiInfoDepthConditionString, QStringLiteral("NO"));
    EXPECT_TRUE(info.aiInfoSamplerName.isEmpty());
    EXPECT_TRUE(info.aiInfoSchedulerName.isEmpty());
    EXPECT_TRUE(info.aiInfoStyleName.isEmpty());
    EXPECT_DOUBLE_EQ(info.aiInfoStyleAmount, 0.0);
    EXPECT_EQ(info.styleLine(), QStringLiteral("Style: No Style"));
    EXPECT_EQ(info.aiInfoPrompt, QStringLiteral("a lamp"));
    EXPECT_EQ(info.aiInfoNegativePrompt, QStringLiteral("dust"));
    EXPECT_EQ(info.aiInfoSeed, QStringLiteral("77"));
    EXPECT_EQ(info.aiInfoLoraName, QStringLiteral("ink"));
    EXPECT_DOUBLE_EQ(info.aiInfoRefinerPercentage, 0.8);
    EXPECT_EQ(info.aiInfoNumImages, 2);
    EXPECT_EQ(info.aiInfoUpscaleRate, 4);
}

// ---- The stack view ---------------------------------------------------------------------------

namespace {

class PanelsTestStackDelegate : public QObject
{
    Q_OBJECT
public:
    QList<QSize> frames;
    Q_INVOKABLE void stackViewDidChangeFrame(GXStackView* stackView) { frames << stackView->size(); }
};

} // namespace

// Every frame change reaches a delegate that has the method; one without it
// is left alone; the flipped clip view counts from the top.
TEST(GXStackViewTest, FrameChangesReachTheDelegate)
{
    GXStackView stack;
    PanelsTestStackDelegate delegate;
    stack.setViewHierarchyDelegate(&delegate);
    stack.addArrangedSubview(new QLabel(QStringLiteral("one")));
    stack.setFrame(QRect(0, 0, 120, 40));
    ASSERT_FALSE(delegate.frames.isEmpty());
    EXPECT_EQ(delegate.frames.last(), QSize(120, 40));
    EXPECT_GT(stack.fittingFrame().height(), 0);
    QObject plain;
    stack.setViewHierarchyDelegate(&plain);
    stack.setFrame(QRect(0, 0, 130, 50));
    EXPECT_EQ(delegate.frames.last(), QSize(120, 40));
    EXPECT_TRUE(GXFlippedClipView().isFlipped());
}

// ---- Info view --------------------------------------------------------------------------------

// The info button shows the view for the shown entry, over the result, and
// hides it again; the view's lines follow the entry.
TEST_F(GXAIWizardPanelsTest, TheInfoButtonTogglesTheInfoView)
{
    openPanelsWizard();
    ASSERT_EQ(wizard->historyIndex(), 1);
    EXPECT_FALSE(wizard->isInfoViewShown());
    auto* infoButton = wizard->previewContainer()->findChild<QToolButton*>(QStringLiteral("infoButton"));
    ASSERT_NE(infoButton, nullptr);
    ASSERT_TRUE(infoButton->isVisible());
    infoButton->click();
    ASSERT_TRUE(wizard->isInfoViewShown());
    EXPECT_TRUE(wizard->infoView()->isVisible());
    EXPECT_EQ(wizard->infoView()->parentWidget(), wizard->previewContainer());
    // Its lower-left corner at (20, 20) from the area's lower-left.
    const auto lowerLeft = [&] {
        const QRect frame = wizard->infoView()->geometry();
        return QPoint(frame.left(), wizard->previewContainer()->height() - frame.top() - frame.height());
    };
    EXPECT_EQ(lowerLeft(), QPoint(20, 20));
    EXPECT_DOUBLE_EQ(wizard->infoView()->cornerRadius(), 8.0);
    EXPECT_TRUE(wizard->infoView()->mouseDownResponds());
    // Fitted to its stack: 40 points taller, the tab view inside with its margins.
    const int stackHeight = wizard->infoStackView()->height();
    EXPECT_EQ(wizard->infoView()->height(),
              std::min(stackHeight + 40, wizard->previewContainer()->height() - 40));
    EXPECT_EQ(wizard->infoTabView()->geometry(),
              QRect(20, 20, wizard->infoView()->width() - 32, wizard->infoView()->height() - 40));
    EXPECT_EQ(wizard->infoTabView()->currentWidget()->objectName(), QStringLiteral("INFO"));
    // The second entry: no negative prompt, no style.
    EXPECT_EQ(infoField("infoPromptTextField")->text(), QStringLiteral("a glass bird"));
    EXPECT_TRUE(infoField("infoNegativePromptTextField")->isHidden());
    EXPECT_TRUE(infoField("infoNegativePromptTitleTextField")->isHidden());
    EXPECT_EQ(infoField("infoStyleTextField")->text(), QStringLiteral("Style: No Style"));
    EXPECT_FALSE(infoField("infoSourceImageView")->isHidden());

    infoButton->click();
    EXPECT_FALSE(wizard->isInfoViewShown());
    EXPECT_FALSE(wizard->infoView()->isVisible());

    // Shown again, it follows the selection to the first entry.
    wizard->toggleInfoView();
    wizard->setHistoryIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return infoField("infoPromptTextField")->text() == QStringLiteral("a copper bell"); }, 2000));
    EXPECT_TRUE(wizard->isInfoViewShown());
    EXPECT_EQ(infoField("infoNegativePromptTextField")->text(), QStringLiteral("blur"));
    EXPECT_FALSE(infoField("infoNegativePromptTextField")->isHidden());
    EXPECT_EQ(infoField("infoStyleTextField")->text(), QStringLiteral("Style: Neon (0.50)"));
    EXPECT_TRUE(infoField("infoSettingsTextField")->text().contains(QStringLiteral("dpmpp_2m")));
    EXPECT_TRUE(infoField("infoSettingsTextField")->text().contains(QStringLiteral("4242")));
    EXPECT_EQ(lowerLeft(), QPoint(20, 20));
    // The floating controls' layout puts it at (55, 65); a view taller than
    // the room left above keeps its top edge in the area.
    wizard->layoutControlButtons();
    const int height = wizard->infoView()->height();
    const int room = wizard->previewContainer()->height();
    EXPECT_EQ(wizard->infoView()->pos(), QPoint(55, std::max(0, room - 65 - height)));
    // It lies over the floating controls, so none of them covers its Apply button.
    const QObjectList& children = wizard->previewContainer()->children();
    EXPECT_GT(children.indexOf(wizard->infoView()), children.indexOf(infoButton));
}

// The in-house window fits its info view to a fixed height, taller when the
// entry has a negative prompt, and its content scrolls inside.
TEST_F(GXAIWizardPanelsTest, TheInHouseInfoViewHasItsFixedHeights)
{
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXTrevikEdition"));
    GXAuthoringPreviews::setAuthoringBuildForTesting(true);
    const auto authoring = qScopeGuard([] { GXAuthoringPreviews::setAuthoringBuildForTesting(std::nullopt); });
    openPanelsWizard(GXAIWizardWindow::AIWizardMasterWindow, QSize(1100, 1060));
    const int room = wizard->previewContainer()->height() - 40;
    ASSERT_GT(room, 565 + 40);
    wizard->toggleInfoView();
    ASSERT_TRUE(wizard->isInfoViewShown());
    ASSERT_TRUE(infoField("infoNegativePromptTextField")->isHidden());
    EXPECT_EQ(wizard->infoView()->height(), 565 + 40);
    wizard->toggleInfoView();
    wizard->setHistoryIndex(0);
    wizard->toggleInfoView();
    ASSERT_FALSE(infoField("infoNegativePromptTextField")->isHidden());
    EXPECT_EQ(wizard->infoView()->height(), std::min(730 + 40, room));
}

// In the in-house window too the info view lies over every floating control
// once they are placed, its own previous, next and set-preview among them.
TEST_F(GXAIWizardPanelsTest, TheInHouseInfoViewLiesOverTheFloatingControls)
{
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXTrevikEdition"));
    GXAuthoringPreviews::setAuthoringBuildForTesting(true);
    const auto authoring = qScopeGuard([] { GXAuthoringPreviews::setAuthoringBuildForTesting(std::nullopt); });
    openPanelsWizard(GXAIWizardWindow::AIWizardMasterWindow, QSize(1100, 1060));
    wizard->toggleInfoView();
    ASSERT_TRUE(wizard->isInfoViewShown());
    wizard->layoutControlButtons();
    QWidget* container = wizard->previewContainer();
    const QObjectList& children = container->children();
    const qsizetype infoView = children.indexOf(wizard->infoView());
    for (const char* name : {"previousButton", "nextButton", "setPreviewButton", "infoButton", "clearHistoryButton",
                             "saveButton", "zoomButton", "zoomOutButton", "cutMaskButton"}) {
        SCOPED_TRACE(name);
        QWidget* control = container->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_GT(infoView, children.indexOf(control));
    }
}

// A resize of the wizard and the result view taking the focus hide it; an
// empty history never shows it.
TEST_F(GXAIWizardPanelsTest, ResizeAndResultFocusHideTheInfoView)
{
    openPanelsWizard();
    wizard->toggleInfoView();
    ASSERT_TRUE(wizard->isInfoViewShown());
    wizard->resize(wizard->width() + 40, wizard->height() + 20);
    QTest::qWait(20);
    EXPECT_FALSE(wizard->isInfoViewShown());

    wizard->toggleInfoView();
    ASSERT_TRUE(wizard->isInfoViewShown());
    emit wizard->imageView()->willBecomeFirstResponder(false);
    EXPECT_TRUE(wizard->isInfoViewShown());
    emit wizard->imageView()->willBecomeFirstResponder(true);
    EXPECT_FALSE(wizard->isInfoViewShown());

    wizard->clearHistoryButton();
    wizard->clearHistoryButton();
    QTest::qWait(20);
    ASSERT_TRUE(document->aiGeneratedHistoryArray().isEmpty());
    wizard->toggleInfoView();
    EXPECT_FALSE(wizard->isInfoViewShown());
}

// Apply puts the shown entry's parameters into the document's set and the
// prompt view, with nothing recorded for undo.
TEST_F(GXAIWizardPanelsTest, ApplyPutsTheEntrysParametersBack)
{
    openPanelsWizard();
    wizard->setHistoryIndex(0);
    QTest::qWait(20);
    wizard->toggleInfoView();
    const bool couldUndo = wizard->undoManager()->canUndo();
    auto* apply = wizard->infoView()->findChild<QPushButton*>(QStringLiteral("applyInfoParametersButton"));
    ASSERT_NE(apply, nullptr);
    apply->click();
    GXAIPropertyStorage* set = document->aiProperties(1);
    EXPECT_EQ(set->aiPrompt(), QStringLiteral("a copper bell"));
    EXPECT_EQ(set->aiNegativePrompt(), QStringLiteral("blur"));
    EXPECT_EQ(set->aiSamplingSteps(), 23);
    EXPECT_TRUE(set->aiUseStyle());
    EXPECT_EQ(set->aiStyleName(), QStringLiteral("Neon"));
    EXPECT_EQ(wizard->promptView()->toPlainText(), QStringLiteral("a copper bell"));
    EXPECT_EQ(wizard->undoManager()->canUndo(), couldUndo);
}

// ---- Annotation panel -------------------------------------------------------------------------

// Each kind of note: its text, its buttons with their titles and tags, and
// its box.
TEST_F(GXAIWizardPanelsTest, AnnotationPanelVariants)
{
    openPanelsWizard();
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_DOUBLE_EQ(panel->contentView()->cornerRadius(), 16.0);

    struct Case
    {
        const char* name;
        QString title;
        QString message;
        QString key;
        QString text;
        QString help;
        int helpTag;
        bool proceedShown;
        int proceedTag;
    };
    const Case cases[] = {
        {"error", QStringLiteral("Error: 500"), QStringLiteral("The model is down."), QString(),
         QStringLiteral("Error: 500\n\nThe model is down."), QStringLiteral("Close"), 1, false, 0},
        {"error without a code", QString(), QStringLiteral("No connection."), QString(),
         QStringLiteral("No connection."), QStringLiteral("Close"), 1, false, 0},
        {"generation question", QStringLiteral("Generation Process"), QStringLiteral("Closing ends it."),
         GXAIWizardAnnotationPanel::RecentDontShowCancelGenerateState,
         QStringLiteral("Generation Process\n\nClosing ends it."), QStringLiteral("Close"), 2, true, 1},
        {"missing prompt", QStringLiteral("Prompt Missing"), QStringLiteral("Enter a prompt."),
         GXAIWizardAnnotationPanel::DontShowEmptyPromptError, QStringLiteral("Prompt Missing\n\nEnter a prompt."),
         QStringLiteral("OK"), 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wizard->showAiAnnotationPanel(true, c.title, c.message, c.key);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->text(), c.text);
        EXPECT_EQ(panel->recentStateKey(), c.key);
        EXPECT_EQ(panel->helpButton()->text(), c.help);
        EXPECT_EQ(panel->helpButtonTag(), c.helpTag);
        EXPECT_EQ(!panel->proceedButton()->isHidden(), c.proceedShown);
        if (c.proceedShown) {
            EXPECT_EQ(panel->proceedButton()->text(), QStringLiteral("Cancel"));
            EXPECT_EQ(panel->proceedButtonTag(), c.proceedTag);
        }
        EXPECT_TRUE(panel->dontShowButton()->isHidden());
        EXPECT_TRUE(panel->messageField()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        wizard->showAiAnnotationPanel(false);
        EXPECT_FALSE(panel->isVisible());
    }

    // The about note: its box follows the stored choice.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored YES" : "stored NO");
        GXWorkspace::userDefaults().setBool(stored, GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel);
        wizard->findChild<QToolButton*>(QStringLiteral("helpButton"))->click();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->text(), QStringLiteral("The AI result depends on your Glyphex design and text prompt"));
        EXPECT_FALSE(panel->dontShowButton()->isHidden());
        EXPECT_EQ(panel->dontShowButton()->isChecked(), stored);
        EXPECT_EQ(panel->helpButton()->text(), QStringLiteral("Learn More"));
        EXPECT_EQ(panel->helpButtonTag(), 0);
        EXPECT_TRUE(panel->proceedButton()->isHidden());
        EXPECT_EQ(panel->recentStateKey(), GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel);
        EXPECT_EQ(panel->messageField()->textInteractionFlags(), Qt::NoTextInteraction);
        wizard->showAiAnnotationPanel(false);
    }
}

// A long message makes the field as tall as its text in 14-point type plus
// 14 points, shown from its beginning.
TEST_F(GXAIWizardPanelsTest, ALongMessageIsFourteenPointsTallerThanItsText)
{
    openPanelsWizard();
    QStringList lines;
    for (int i = 1; i <= 4; ++i)
        lines << QStringLiteral("Line %1 of a long explanation from the service that wraps.").arg(i);
    const QString message = lines.join(QLatin1Char(' '));
    wizard->showAiAnnotationPanel(true, QStringLiteral("Error: 503"), message);
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    ASSERT_TRUE(panel->isVisible());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(14);
    const QString text = QStringLiteral("Error: 503\n\n") + message;
    const float textHeight = ValueAdditions::heightForWidth(text, float(GXAIWizardAnnotationPanel::messageWidth), std::optional<QFont>(font));
    EXPECT_GT(textHeight, 100.f);
    EXPECT_EQ(panel->messageField()->height(), int(std::ceil(double(textHeight) + 14.0)));
    EXPECT_EQ(panel->messageField()->width(), GXAIWizardAnnotationPanel::messageWidth);
    EXPECT_EQ(panel->messageField()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(panel->messageField()->textCursor().position(), 0);

    // A reply far longer than a screen scrolls inside a field of the
    // largest height, from its top.
    wizard->showAiAnnotationPanel(true, QStringLiteral("Error: 503"), message.repeated(20));
    EXPECT_EQ(panel->messageField()->height(), GXAIWizardAnnotationPanel::messageMaxHeight);
    EXPECT_EQ(panel->messageField()->verticalScrollBar()->value(), 0);
    EXPECT_LE(panel->height(), GXAIWizardAnnotationPanel::messageMaxHeight + 120);
}

// The help button's text and the panel's background follow a change of the
// application's palette between light and dark while the wizard is open.
TEST_F(GXAIWizardPanelsTest, HelpTextAndPanelFollowTheAppearance)
{
    const LightAndDarkPalettes palettes;
    openPanelsWizard();
    auto* help = wizard->findChild<QToolButton*>(QStringLiteral("helpButton"));
    ASSERT_NE(help, nullptr);
    const auto helpGrey = [&] { return help->palette().color(QPalette::ButtonText).redF(); };
    const auto panelGrey = [&] { return wizard->aiAnnotationPanel()->contentView()->backgroundColor().redF(); };
    EXPECT_NEAR(helpGrey(), 0.39, 0.01);
    EXPECT_NEAR(panelGrey(), 0.94, 0.01);
    QApplication::setPalette(palettes.dark);
    EXPECT_NEAR(helpGrey(), 0.8, 0.01);
    EXPECT_NEAR(panelGrey(), 0.24, 0.01);
    QApplication::setPalette(palettes.light);
    EXPECT_NEAR(helpGrey(), 0.39, 0.01);
}

// Beside the result area: bottom right for the about note and errors, top
// right for the keyed notes; placed again when the wizard moves.
TEST_F(GXAIWizardPanelsTest, AnnotationPanelPlacementByKey)
{
    openPanelsWizard();
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    QWidget* container = wizard->previewContainer();
    const auto expected = [&](bool top) {
        const int x = container->width() - panel->width() - 10;
        const int y = top ? 40 : container->height() - panel->height() - 10;
        return container->mapToGlobal(QPoint(x, y));
    };
    wizard->showAiAnnotationPanel(true, QStringLiteral("Error: 500"), QStringLiteral("Down."));
    EXPECT_EQ(panel->pos(), expected(false));
    wizard->showAiAnnotationPanel(true);
    EXPECT_EQ(panel->pos(), expected(false));
    wizard->showAiAnnotationPanel(true, QStringLiteral("Prompt Missing"), QStringLiteral("Enter one."),
                                  GXAIWizardAnnotationPanel::DontShowEmptyPromptError);
    EXPECT_EQ(panel->pos(), expected(true));
    wizard->move(wizard->pos() + QPoint(30, 25));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->pos() == expected(true); }, 2000));
}

// The box's state goes under the panel's key when it closes; an error,
// which carries none, stores nothing. Learn More opens our help page.
TEST_F(GXAIWizardPanelsTest, ClosingStoresTheBoxUnderTheKey)
{
    openPanelsWizard();
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const QString about = GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel;
    defaults.setBool(false, about);
    wizard->showAiAnnotationPanel(true);
    panel->dontShowButton()->click();
    ASSERT_TRUE(panel->dontShowButton()->isChecked());
    QList<QUrl> opened;
    wizard->setHelpUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    panel->helpButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toLocalFile().endsWith(QStringLiteral("Help/ai_wizard_ui.html")));
    EXPECT_TRUE(QFileInfo::exists(opened.first().toLocalFile()));
    EXPECT_TRUE(panel->isVisible());
    panel->closeButton()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(defaults.boolForKey(about));

    // An error with the box still ticked stores nothing.
    defaults.setBool(false, about);
    wizard->showAiAnnotationPanel(true, QStringLiteral("Error: 500"), QStringLiteral("Down."));
    ASSERT_TRUE(panel->dontShowButton()->isChecked());
    panel->helpButton()->click();
    EXPECT_FALSE(panel->isVisible());
    panel->closeButton()->click();
    EXPECT_FALSE(defaults.boolForKey(about));
}

// The missing-prompt note: its OK turns the note off for the document, and
// so does typing a prompt while it shows.
TEST_F(GXAIWizardPanelsTest, TheMissingPromptNoteAndTyping)
{
    openPanelsWizard();
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    wizard->promptView()->setPlainText(QString());
    wizard->generateButton();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->recentStateKey(), GXAIWizardAnnotationPanel::DontShowEmptyPromptError);
    EXPECT_FALSE(document->aiDontShowEmptyPromptError());
    QTest::keyClicks(wizard->promptView(), QStringLiteral("a"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(document->aiDontShowEmptyPromptError());

    document->setAiDontShowEmptyPromptError(false);
    wizard->promptView()->setPlainText(QString());
    wizard->generateButton();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->helpButton()->text(), QStringLiteral("OK"));
    panel->helpButton()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(document->aiDontShowEmptyPromptError());
}

// The generation question stores its box under its own key: Cancel keeps
// the wizard open, Close ends the request and closes it.
TEST_F(GXAIWizardPanelsTest, TheGenerationQuestionStoresItsKey)
{
    openPanelsWizard();
    GXAIWizardAnnotationPanel* panel = wizard->aiAnnotationPanel();
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const QString key = GXAIWizardAnnotationPanel::RecentDontShowCancelGenerateState;
    defaults.setBool(false, key);
    wizard->promptView()->setPlainText(QStringLiteral("a kite"));
    wizard->generateButton();
    ASSERT_TRUE(wizard->isRequestInProgress());
    EXPECT_FALSE(wizard->close());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->recentStateKey(), key);
    panel->dontShowButton()->setChecked(true);
    panel->proceedButton()->click();
    QTest::qWait(20);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->isRequestInProgress());
    EXPECT_TRUE(defaults.boolForKey(key));

    defaults.setBool(false, key);
    EXPECT_FALSE(wizard->close());
    ASSERT_TRUE(panel->isVisible());
    panel->helpButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isVisible(); }, 2000));
    EXPECT_FALSE(wizard->isRequestInProgress());
    EXPECT_TRUE(defaults.boolForKey(key));
}

// Through the application: a real wizard of a real document window sends
// its request to the service's stand-in, which answers 500; the panel shows
// the code and detail, and closing it with the box ticked stores nothing.
TEST_F(GXAIWizardPanelsTest, AServiceErrorReachesThePanelOfTheRealWizard)
{
    fakeaiservice::FakeAIService service(QStringLiteral("panels-token"));
    ASSERT_NO_FATAL_FAILURE(useFakeAIService(service, "panels-token", QStringLiteral("panels.pem")));
    fakeaiservice::FakeAIService::Answer failure;
    failure.status = 500;
    failure.body = fakeaiservice::FakeAIService::json({{QStringLiteral("detail"), QStringLiteral("The model is down.")}});
    service.queue(QStringLiteral("/serve"), failure);

    const QString path = saveAIRoadDesign(QStringLiteral("Panels.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GXAIWizardWindow* real = openAIWizard(window);
    ASSERT_NE(real, nullptr);
    ASSERT_TRUE(real->generateButtonControl()->isEnabled());
    real->promptView()->setPlainText(QStringLiteral("a tin robot"));
    real->generateButtonControl()->click();
    GXAIWizardAnnotationPanel* panel = real->aiAnnotationPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 30000));
    EXPECT_EQ(panel->text(), QStringLiteral("Error: 500\n\nThe model is down."));
    EXPECT_EQ(panel->helpButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(panel->dontShowButton()->isHidden());
    EXPECT_FALSE(real->isProgress());
    EXPECT_GE(service.requestsTo(QStringLiteral("/serve")).size(), 1);

    UserDefaults& defaults = GXWorkspace::userDefaults();
    defaults.setBool(false, GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel);
    panel->dontShowButton()->setChecked(true);
    panel->helpButton()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(defaults.boolForKey(GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel));
    // Closing without the question about unsaved changes.
    qobject_cast<GX3Document*>(window->document())->updateChangeCount(Document::ChangeType::Cleared);
    real->close();
    EXPECT_FALSE(defaults.boolForKey(GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel));
    window->close();
    QTest::qWait(50);
}

#include "GXAIWizardPanelsTest.moc"

// The AI wizard's parameter controls without the application: the steps
// kept to 1 … 50 whole numbers, reset, one undo step per gesture, prompt
// edits undone in the wizard, the two pop-overs, the seed buttons, the
// hints and the adjustments for some interface languages.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class GXAIWizardParametersTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    void TearDown() override { GXWorkspace::setLocations({}); }

    static std::unique_ptr<GX3Document> parametersTestDocument()
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        document->addLayer(core3test::rectangleLayer(QRectF(10, 10, 200, 100)));
        return document;
    }

    // A wizard opened on the document, with a service that never answers.
    static std::unique_ptr<GXAIWizardWindow> parametersTestWizard(GX3Document* document)
    {
        auto wizard = std::make_unique<GXAIWizardWindow>(GXAIWizardWindow::AIWizardWindow);
        GXAIWizardService service;
        service.serveData = [](const QVariantMap&, GXAIWizardService::AnswerCallback,
                               GXAIWizardService::AnswerCallback) { return QStringLiteral("never"); };
        service.unavailableReason = [] { return QString(); };
        wizard->setService(service);
        wizard->showDialog(document, nullptr);
        return wizard;
    }

    static void typeIntoParametersField(GXTextField* field, const QString& text)
    {
        field->setText(text);
        emit field->editingFinished();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// Typed or slid, the steps are stored as whole numbers from 1 to 50.
TEST_F(GXAIWizardParametersTest, StepsAreClampedAndCut)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    struct Case
    {
        const char* typed;
        qint32 stored;
    };
    const Case cases[] = {{"0", 1}, {"75", 50}, {"12.7", 12}, {"-3", 1}, {"49.99", 49}, {"50", 50}};
    for (const Case& c : cases) {
        set->setAiSamplingSteps(25);
        typeIntoParametersField(wizard->samplingStepsTextField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(set->aiSamplingSteps(), c.stored) << "typed " << c.typed;
        // The field shows what the set holds.
        EXPECT_EQ(wizard->samplingStepsTextField()->value().toDouble(), double(c.stored)) << c.typed;

        set->setAiSamplingSteps(25);
        wizard->samplingStepsSlider()->propagateDoubleValue(QString::fromLatin1(c.typed).toDouble());
        EXPECT_EQ(set->aiSamplingSteps(), c.stored) << "slid " << c.typed;
        EXPECT_EQ(wizard->samplingStepsSlider()->doubleValue(), double(c.stored)) << c.typed;
    }
    EXPECT_EQ(GXAIWizardWindow::clampedSamplingSteps(std::nan("")), 1);
}

// Reset puts the listed defaults back without undo and keeps the prompt,
// the image use, the scheduler and the size.
TEST_F(GXAIWizardParametersTest, ResetKeepsThePromptAndSetsTheDefaults)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    set->setAiPrompt(QStringLiteral("a copper kettle"));
    set->setAiNegativePrompt(QStringLiteral("blur"));
    set->setAiSamplingSteps(33);
    set->setAiParam1(7.5);
    set->setAiSamplerIndex(9);
    set->setAiSchedulerIndex(2);
    set->setAiUseSeedCheck(true);
    set->setAiSeed(QStringLiteral("42"));
    set->setAiUpscaleRate(4);
    set->setAiUseSourceDesignStyle(true);
    set->setAiParam2(0.3);
    wizard->restoreParameters();
    const bool couldUndo = wizard->undoManager()->canUndo();

    wizard->resetParametersButtonControl()->click();

    EXPECT_EQ(set->aiPrompt(), QStringLiteral("a copper kettle"));
    EXPECT_EQ(wizard->promptView()->toPlainText(), QStringLiteral("a copper kettle"));
    EXPECT_EQ(set->aiNegativePrompt(), QString());
    EXPECT_EQ(wizard->negativePromptView()->toPlainText(), QString());
    EXPECT_EQ(set->aiSamplingSteps(), 10);
    EXPECT_EQ(set->aiParam1(), 2.5);
    EXPECT_EQ(GXAIPropertyStorage::aiSamplersArray().at(int(set->aiSamplerIndex())), QStringLiteral("K_EULER"));
    EXPECT_FALSE(set->aiUseSeedCheck());
    EXPECT_EQ(set->aiSeed(), QString());
    EXPECT_EQ(set->aiUpscaleRate(), 2);
    // Kept.
    EXPECT_EQ(set->aiSchedulerIndex(), 2u);
    EXPECT_TRUE(set->aiUseSourceDesignStyle());
    EXPECT_EQ(set->aiParam2(), 0.3);
    // Shown, and not recorded.
    EXPECT_EQ(wizard->samplingStepsSlider()->doubleValue(), 10.0);
    EXPECT_EQ(wizard->samplerPopUpButton()->currentIndex(), 3);
    EXPECT_FALSE(wizard->emptyNegativePromptView()->isHidden());
    EXPECT_EQ(wizard->undoManager()->canUndo(), couldUndo);
}

// A drag of the steps slider, however many values it passes, is one step
// of the wizard's undo; a pop-up choice is another.
TEST_F(GXAIWizardParametersTest, SliderDragIsOneUndoStep)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    GXSlider* slider = wizard->samplingStepsSlider();
    ASSERT_EQ(set->aiSamplingSteps(), 10);

    emit slider->gestureStarted();
    for (double value : {14.2, 21.0, 30.6, 37.0})
        slider->propagateDoubleValue(value);
    emit slider->gestureEnded();
    EXPECT_EQ(set->aiSamplingSteps(), 37);
    EXPECT_TRUE(set->hasChanges());

    wizard->samplerPopUpButton()->setCurrentIndex(5);
    EXPECT_EQ(set->aiSamplerIndex(), 5u);

    wizard->undo();
    EXPECT_EQ(set->aiSamplerIndex(), 3u);
    EXPECT_EQ(set->aiSamplingSteps(), 37);
    wizard->undo();
    EXPECT_EQ(set->aiSamplingSteps(), 10);
    EXPECT_EQ(slider->doubleValue(), 10.0);
    EXPECT_EQ(wizard->samplingStepsTextField()->value().toDouble(), 10.0);
    EXPECT_FALSE(wizard->undoManager()->canUndo());
    wizard->redo();
    EXPECT_EQ(set->aiSamplingSteps(), 37);
}

// Typing in either prompt view is a key-path write undone by the wizard,
// not by the document, and leaves the document unchanged.
TEST_F(GXAIWizardParametersTest, PromptTypingIsUndoneInTheWizard)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    EXPECT_FALSE(wizard->emptyPromptView()->isHidden());

    wizard->promptView()->setPlainText(QStringLiteral("a glass owl"));
    wizard->negativePromptView()->setPlainText(QStringLiteral("text"));
    EXPECT_EQ(set->aiPrompt(), QStringLiteral("a glass owl"));
    EXPECT_EQ(set->aiNegativePrompt(), QStringLiteral("text"));
    EXPECT_TRUE(wizard->emptyPromptView()->isHidden());
    EXPECT_TRUE(wizard->emptyNegativePromptView()->isHidden());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());

    wizard->undo();
    EXPECT_EQ(set->aiNegativePrompt(), QString());
    EXPECT_EQ(wizard->negativePromptView()->toPlainText(), QString());
    EXPECT_FALSE(wizard->emptyNegativePromptView()->isHidden());
    wizard->undo();
    EXPECT_EQ(set->aiPrompt(), QString());
    EXPECT_EQ(wizard->promptView()->toPlainText(), QString());
    EXPECT_FALSE(wizard->emptyPromptView()->isHidden());

    // The prompt views' text: 14 points in the alternate text colour.
    EXPECT_EQ(wizard->promptView()->font().pointSizeF(), 14.0);
    EXPECT_EQ(wizard->negativePromptView()->palette().color(QPalette::Text), ColorAdditions::sharpAlternateTextColor());

    // A click on a hint puts the typing into its view.
    wizard->show();
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    wizard->emptyTextFieldAction(wizard->emptyNegativePromptView());
    EXPECT_TRUE(wizard->negativePromptView()->hasFocus());
    wizard->emptyTextFieldAction(wizard->emptyPromptView());
    EXPECT_TRUE(wizard->promptView()->hasFocus());

    // Undo typed in the prompt view is the wizard's.
    QTest::keyClicks(wizard->promptView(), QStringLiteral("owl"));
    ASSERT_EQ(set->aiPrompt(), QStringLiteral("owl"));
    QTest::keyClick(wizard->promptView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_LT(set->aiPrompt().size(), 3);
    EXPECT_EQ(wizard->promptView()->toPlainText(), set->aiPrompt());
}

// Tag 2 toggles the image-use pop-over, tag 4 the advanced settings; each
// opens at its button's right edge.
TEST_F(GXAIWizardParametersTest, PopoversToggleByTag)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    struct Case
    {
        GXSolidButton* button;
        QWidget* popover;
        QWidget* other;
    };
    const Case cases[] = {{wizard->stylePopoverButton(), wizard->stylePopover(), wizard->advancedSettingsPopover()},
                          {wizard->advancedSettingsButton(), wizard->advancedSettingsPopover(), wizard->stylePopover()}};
    for (const Case& c : cases) {
        ASSERT_FALSE(c.popover->isVisible());
        wizard->toggleAdvancedSettingsPopoverButton(c.button);
        EXPECT_TRUE(c.popover->isVisible());
        EXPECT_FALSE(c.other->isVisible());
        const int rightEdge = c.button->mapToGlobal(QPoint(c.button->width(), 0)).x();
        const int leftEdge = c.button->mapToGlobal(QPoint(0, 0)).x();
        // Beside the button: right of it, or left of it when the screen has no room.
        EXPECT_TRUE(c.popover->geometry().left() >= rightEdge || c.popover->geometry().right() <= leftEdge);
        wizard->toggleAdvancedSettingsPopoverButton(c.button);
        EXPECT_FALSE(c.popover->isVisible());
    }
    // What each holds.
    EXPECT_TRUE(wizard->stylePopover()->isAncestorOf(wizard->useShapeButton()));
    EXPECT_TRUE(wizard->stylePopover()->isAncestorOf(wizard->keepOriginalShapeButton()));
    EXPECT_TRUE(wizard->advancedSettingsPopover()->isAncestorOf(wizard->samplerPopUpButton()));
    EXPECT_TRUE(wizard->advancedSettingsPopover()->isAncestorOf(wizard->seedTextField()));
    EXPECT_TRUE(wizard->advancedSettingsPopover()->isAncestorOf(wizard->guidanceSlider()));
}

// The image-use buttons are a choice of two bound to the source design
// style; the check boxes follow the set.
TEST_F(GXAIWizardParametersTest, ImageUseButtonsAndCheckBoxes)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    EXPECT_TRUE(wizard->useShapeButton()->isChecked());
    EXPECT_FALSE(wizard->useShapeAndColorButton()->isChecked());
    EXPECT_TRUE(wizard->keepOriginalShapeButton()->isChecked());

    wizard->useShapeAndColorButton()->click();
    EXPECT_TRUE(set->aiUseSourceDesignStyle());
    EXPECT_FALSE(wizard->useShapeButton()->isChecked());
    EXPECT_TRUE(wizard->useSourceDesignStyleButton()->isChecked());
    // Pressing the chosen one keeps it.
    wizard->useShapeAndColorButton()->click();
    EXPECT_TRUE(set->aiUseSourceDesignStyle());
    wizard->keepOriginalShapeButton()->click();
    EXPECT_FALSE(set->aiUseKeepOriginalShape());

    wizard->undo();
    EXPECT_TRUE(set->aiUseKeepOriginalShape());
    wizard->undo();
    EXPECT_FALSE(set->aiUseSourceDesignStyle());
    EXPECT_TRUE(wizard->useShapeButton()->isChecked());
    EXPECT_FALSE(wizard->undoManager()->canUndo());
}

// "Use Seed" and "Random" switch seed use without undo and colour the
// buttons; the seed field writes the seed text.
TEST_F(GXAIWizardParametersTest, SeedButtons)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    GXAIPropertyStorage* set = document->aiProperties(1);
    EXPECT_EQ(wizard->seedTextField()->placeholderText(), QStringLiteral("Random"));
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    struct Case
    {
        GXSolidButton* pressed;
        bool use;
    };
    for (const Case& c : {Case{wizard->useSeedButtonControl(), true}, Case{wizard->useRandomSeedButtonControl(), false}}) {
        c.pressed->click();
        EXPECT_EQ(set->aiUseSeedCheck(), c.use);
        GXSolidButton* chosen = c.use ? wizard->useSeedButtonControl() : wizard->useRandomSeedButtonControl();
        GXSolidButton* other = c.use ? wizard->useRandomSeedButtonControl() : wizard->useSeedButtonControl();
        EXPECT_EQ(chosen->backgroundColor(), ColorAdditions::accentColor());
        EXPECT_EQ(chosen->textColor(), white);
        EXPECT_EQ(other->backgroundColor(), ColorAdditions::sharpSlotColor());
        EXPECT_EQ(wizard->resetParametersButtonControl()->backgroundColor(), ColorAdditions::accentColor());
    }
    EXPECT_FALSE(wizard->undoManager()->canUndo());

    typeIntoParametersField(wizard->seedTextField(), QStringLiteral("1234567"));
    EXPECT_EQ(set->aiSeed(), QStringLiteral("1234567"));
    wizard->undo();
    EXPECT_EQ(set->aiSeed(), QString());
}

// Every parameter change marks the user's document changed.
TEST_F(GXAIWizardParametersTest, ChangeParameterMarksTheUserDocumentChanged)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    ASSERT_FALSE(document->isDocumentEdited());
    wizard->schedulerPopUpButton()->setCurrentIndex(4);
    emit wizard->schedulerPopUpButton()->activated(4);
    EXPECT_EQ(document->aiProperties(1)->aiSchedulerIndex(), 4u);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// The interface languages that need room: German hints and seed buttons in
// 11-point type; Japanese only widens the image-use pop-over.
TEST_F(GXAIWizardParametersTest, LanguageAdjustments)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    struct Look
    {
        double hint = 0;
        double negativeHint = 0;
        double useSeed = 0;
        double random = 0;
        int useSeedWidth = 0;
        int randomWidth = 0;
        int seedSpacing = 0;
        int popoverWidth = 0;
        double shapeAndColor = 0;
        double checkBox = 0;
        QString keepTitle;
        bool operator==(const Look&) const = default;
    };
    const auto look = [&wizard](const QString& code) {
        wizard->applyLanguageAdjustments(code);
        Look l;
        l.hint = wizard->emptyPromptView()->font().pointSizeF();
        l.negativeHint = wizard->emptyNegativePromptView()->font().pointSizeF();
        l.useSeed = wizard->useSeedButtonControl()->font().pointSizeF();
        l.random = wizard->useRandomSeedButtonControl()->font().pointSizeF();
        l.useSeedWidth = wizard->useSeedButtonControl()->minimumWidth();
        l.randomWidth = wizard->useRandomSeedButtonControl()->minimumWidth();
        auto* row = wizard->advancedSettingsPopover()->findChild<QHBoxLayout*>(QStringLiteral("seedButtonsRow"));
        l.seedSpacing = row ? row->spacing() : -1;
        l.popoverWidth = wizard->stylePopover()->minimumWidth();
        l.shapeAndColor = wizard->useShapeAndColorButton()->font().pointSizeF();
        l.checkBox = wizard->keepOriginalShapeButton()->font().pointSizeF();
        l.keepTitle = wizard->keepOriginalShapeButton()->text();
        return l;
    };
    const Look english = look(QStringLiteral("en"));
    const Look german = look(QStringLiteral("de"));
    EXPECT_EQ(german.hint, 11.0);
    EXPECT_EQ(german.negativeHint, 11.0);
    EXPECT_EQ(german.useSeed, 11.0);
    EXPECT_EQ(german.useSeedWidth, 100);
    EXPECT_EQ(german.randomWidth, 68);
    EXPECT_EQ(german.seedSpacing, 14);
    EXPECT_EQ(german.popoverWidth, 225);
    EXPECT_EQ(german.checkBox, 10.0);
    EXPECT_EQ(german.keepTitle, QStringLiteral("Keep Original Shape:"));
    EXPECT_TRUE(wizard->emptyPromptView()->label().contains(QStringLiteral("font-size:11pt")));

    const Look french = look(QStringLiteral("fr"));
    EXPECT_EQ(french.hint, 12.0);
    EXPECT_EQ(french.useSeedWidth, 108);
    EXPECT_EQ(french.seedSpacing, 8);
    EXPECT_EQ(french.shapeAndColor, 12.0);

    const Look spanish = look(QStringLiteral("es"));
    EXPECT_EQ(spanish.hint, 13.0);
    EXPECT_EQ(spanish.random, 11.0);
    EXPECT_EQ(spanish.popoverWidth, english.popoverWidth);

    Look japanese = look(QStringLiteral("ja"));
    EXPECT_EQ(japanese.popoverWidth, 225);
    EXPECT_NE(english.popoverWidth, 225);
    japanese.popoverWidth = english.popoverWidth;
    EXPECT_EQ(japanese, english);
    EXPECT_EQ(english.hint, 13.0);

    // Back to English: the interface's own layout again.
    EXPECT_EQ(look(QStringLiteral("en")), english);
}

// A size chosen in the size menu becomes the size type and makes the copy
// again at the new output size; the document is marked changed. Undo and
// redo of the choice are followed by the menu and the copy.
TEST_F(GXAIWizardParametersTest, SizeChoiceRebuildsTheCopy)
{
    std::unique_ptr<GX3Document> document = parametersTestDocument();
    std::unique_ptr<GXAIWizardWindow> wizard = parametersTestWizard(document.get());
    ASSERT_EQ(wizard->privateCopy()->size(), QSizeF(2048, 1024));
    ASSERT_FALSE(document->isDocumentEdited());
    QComboBox* sizes = wizard->sizePopUp();
    const int square = sizes->findData(1);
    ASSERT_GE(square, 0);
    sizes->setCurrentIndex(square);
    emit sizes->activated(square);
    EXPECT_EQ(document->aiProperties(1)->aiSizeType(), 1);
    EXPECT_EQ(wizard->privateCopy()->size(), QSizeF(1024, 1024));
    EXPECT_EQ(wizard->outputSize(), QSize(1024, 1024));
    EXPECT_EQ(sizes->currentData().toInt(), 1);
    EXPECT_TRUE(document->isDocumentEdited());

    // Undo in the wizard brings the menu and the copy back to the old size;
    // redo takes them forward again.
    wizard->undoManager()->undo();
    EXPECT_EQ(document->aiProperties(1)->aiSizeType(), 2);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("2048 x 1024"));
    EXPECT_EQ(wizard->privateCopy()->size(), QSizeF(2048, 1024));
    wizard->undoManager()->redo();
    EXPECT_EQ(sizes->currentData().toInt(), 1);
    EXPECT_EQ(wizard->outputSize(), QSize(1024, 1024));
}

// The in-house window lists the extended sampler table and has the LoRA
// name field; the normal one the standard table and no such field.
TEST_F(GXAIWizardParametersTest, SamplerTablesOfTheTwoWindows)
{
    GXAIWizardWindow normal(GXAIWizardWindow::AIWizardWindow);
    GXAIWizardWindow master(GXAIWizardWindow::AIWizardMasterWindow);
    EXPECT_EQ(normal.samplerPopUpButton()->count(), GXAIPropertyStorage::aiSamplersArray(1).size());
    EXPECT_EQ(master.samplerPopUpButton()->count(), GXAIPropertyStorage::aiSamplersArray(2).size());
    EXPECT_EQ(master.samplerPopUpButton()->itemText(8), QStringLiteral("Ims"));
    EXPECT_EQ(normal.schedulerPopUpButton()->count(), GXAIPropertyStorage::aiSchedulersArray().size());
    EXPECT_EQ(normal.loraNameTextField(), nullptr);
    ASSERT_NE(master.loraNameTextField(), nullptr);
    EXPECT_TRUE(master.advancedSettingsPopover()->isAncestorOf(master.loraNameTextField()));
}

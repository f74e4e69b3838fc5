// The AI wizard's parameter controls: their set-up, their bindings to the
// user document's parameter set, the prompt views with their hints, the
// common change action, the seed buttons, reset, the two pop-overs and the
// adjustments for some interface languages.
//
// Bindings (control property → "aiProperties.<key>" of the source; every
// write is one undo step of the wizard, a slider drag included):
//
// | control                              | property    | key                          | note                          |
// |--------------------------------------|-------------|------------------------------|-------------------------------|
// | sampler pop-up                       | value       | aiSamplerIndex               | aiSamplerIndexNew in-house    |
// | scheduler pop-up                     | value       | aiSchedulerIndex             |                               |
// | steps slider (1 … 50) and field      | value       | aiSamplingSteps              | clamped, cut to whole numbers |
// | guidance slider (1 … 20) and field   | value       | aiParam1                     |                               |
// | "Shape" button                       | checked     | aiUseSourceDesignStyle       | negated: the shape alone      |
// | "Shape & Color" button               | checked     | aiUseSourceDesignStyle       | the design's colours too      |
// | keep-original-shape check box        | value       | aiUseKeepOriginalShape       |                               |
// | use-source-design-style check box    | value       | aiUseSourceDesignStyle       |                               |
// | seed field                           | value       | aiSeed                       | written when editing ends     |
// | LoRA name field (in-house window)    | value       | aiLoraName                   | written when editing ends     |
// | upscale pop-up (tags 2, 3, 4)        | selectedTag | aiUpscaleRate                |                               |
//
// Seed use ("Use Seed" / "Random") and reset are plain assignments, not
// recorded for undo. The prompt views write "aiPrompt" and
// "aiNegativePrompt" by key path on every edit.
#include "Sources/Window/AIWizard/GXAIWizardParameters.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- The binding source ---------------------------------------------------------------------

namespace {

// Key paths of the source start with this prefix, and the rest is the key in the set:
// "aiProperties.aiSeed" leads to "aiSeed". bindParameterControls spells the same prefix out for
// itself, so the two must change together.
const QString kAIParametersPrefix = QStringLiteral("aiProperties.");

} // namespace

GXAIWizardParameterSource::GXAIWizardParameterSource(QObject* parent)
    : QObject(parent)
{
}

GXAIWizardParameterSource::~GXAIWizardParameterSource() = default;

QObject* GXAIWizardParameterSource::aiProperties() const
{
    return m_set.data();
}

// The cast gives null both when no set is held and when the held object is of another type, so
// callers test this one result.
GXAIPropertyStorage* GXAIWizardParameterSource::parameterSet() const
{
    return qobject_cast<GXAIPropertyStorage*>(m_set.data());
}

// Setting the set already held returns early and emits nothing. For a different one the pointer is
// exchanged before the signal, so a listener that reads aiProperties() in answer to it gets the
// new set.
void GXAIWizardParameterSource::setParameterSet(GXAIPropertyStorage* set)
{
    if (m_set == set)
        return;
    m_set = set;
    emit aiPropertiesChanged();
}

// Values on their way from a control to the set pass through here. Sampling steps come back as a
// whole qint32 from 1 to 50, so 27.8 becomes 27 and 0.3 becomes 1; other keys pass unchanged.
QVariant GXAIWizardParameterSource::acceptedValue(const QString& key, const QVariant& value)
{
    if (key == QLatin1String("aiSamplingSteps"))
        return GXAIWizardWindow::clampedSamplingSteps(value.toDouble());
    return value;
}

// The reading half of the binding source. Without a set, with a path outside the prefix or with a
// key that cannot be read, the answer carries the NotApplicable marker instead of a value, so the
// three cases look alike to the asker.
KeyPathController::Answer GXAIWizardParameterSource::answerForKeyPath(const QString& keyPath) const
{
    Answer answer;
    if (!m_set || !keyPath.startsWith(kAIParametersPrefix)) {
        answer.marker = Binding::Marker::NotApplicable;
        return answer;
    }
    const Result<QVariant> value = KeyValue::valueForKeyPath(m_set.data(), keyPath.mid(kAIParametersPrefix.size()));
    if (!value) {
        answer.marker = Binding::Marker::NotApplicable;
        return answer;
    }
    answer.value = *value;
    return answer;
}

// The writing half of the binding source. The value is first brought into range, then compared
// with the stored one, and written last. Comparing the accepted value rather than the raw one
// matters for a slider: dragging the steps from 20.2 to 20.7 gives 20 both times, so the second
// move writes nothing.
Status GXAIWizardParameterSource::setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    GXAIPropertyStorage* set = parameterSet();
    if (!set || !keyPath.startsWith(kAIParametersPrefix))
        return Status::failure(QStringLiteral("no parameter set for \"%1\"").arg(keyPath));
    const QString key = keyPath.mid(kAIParametersPrefix.size());
    const QVariant accepted = acceptedValue(key, value);
    // An unchanged value makes no undo step.
    const Result<QVariant> old = KeyValue::valueForKeyPath(set, key);
    // QVariant treats numbers of different types as equal, int 20 and double 20.0 for instance, so
    // the type is compared as well and such a value is still written. If the old value could not
    // be read, the write is tried and its own result decides.
    if (old && *old == accepted && old->typeId() == accepted.typeId())
        return success();
    if (!set->setValueForKeyPath(key, accepted))
        return Status::failure(QStringLiteral("the parameter \"%1\" was not written").arg(key));
    return success();
}

// The observed path begins at this source and not at the set, so buildParameterControls can
// register its callbacks while no set is held yet. The new value is dropped; a callback reads what
// it needs from the current set.
void GXAIWizardParameterSource::observe(const QString& key, std::function<void()> changed)
{
    m_observations.push_back(KeyValue::observe(this, kAIParametersPrefix + key,
                                               [changed = std::move(changed)](const QVariant&) { changed(); }));
}

// ---- Controls of their own --------------------------------------------------------------------

namespace {

// "Shape" and "Shape & Color" are a choice of two: pressing the chosen one
// keeps it chosen.
class GXAIWizardImageUseButton : public GXSolidButton
{
public:
    GXAIWizardImageUseButton(const QString& title, QWidget* parent)
        : GXSolidButton(title, parent)
    {
        // A button that is not checkable would neither keep a checked state nor emit toggled, and
        // both the "checked" binding and the accent colour depend on these.
        setCheckable(true);
    }

protected:
    // Qt calls this on a click, and its own version would flip the state. Here a click can only
    // switch the button on. Switching the other one off is left to the bindings: both buttons are
    // bound to aiUseSourceDesignStyle, one of them negated, so a single stored value decides which
    // is checked.
    void nextCheckState() override
    {
        if (!isChecked())
            setChecked(true);
    }
};

// The pop-overs: a press outside closes them, as pop-ups do; a press on the
// button that opened them only closes them (the button does not open them
// again at once).
class GXAIWizardParameterPopover : public QWidget
{
public:
    explicit GXAIWizardParameterPopover(QWidget* parent)
        : QWidget(parent, Qt::Popup)
    {
        setAutoFillBackground(true);
    }

    // Set when the pop-over is built, and again by toggleAdvancedSettingsPopoverButton to the
    // widget that opens it, so the press test below is made against the actual opener.
    QPointer<QWidget> anchor;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // An open pop-up receives presses made outside it too, so the test compares global
        // positions. The anchor lies in another window, and local coordinates of the two could not
        // be compared.
        const bool onAnchor =
            anchor && QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()).contains(event->globalPosition().toPoint());
        // Qt normally hands the press that closed a pop-up on to the widget beneath. On the anchor
        // that would click the button, find the pop-over hidden and open it again. The attribute
        // must be set before the base class closes the pop-up, and it is set anew for each press
        // so that presses elsewhere are still handed on.
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
        QWidget::mousePressEvent(event);
    }
};

// The layout that holds `widget` directly, searched from `layout` down.
QBoxLayout* aiWizardLayoutHolding(QLayout* layout, QWidget* widget)
{
    // An item that is a widget or a spacer has no layout, so the recursion below passes null for
    // it and ends here.
    if (!layout)
        return nullptr;
    // If the layout that holds the widget is not a box layout, a grid for instance, the cast gives
    // null and this branch counts as not found. The callers need a QBoxLayout because they insert
    // rows by index.
    if (layout->indexOf(widget) >= 0)
        return qobject_cast<QBoxLayout*>(layout);
    // The search goes depth first through nested layouts. It does not enter the layouts of child
    // widgets, because a widget's item reports no layout.
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout* found = aiWizardLayoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

// A prompt view's rounded frame, put where the view was.
GXBackgroundView* aiWizardPromptFrame(QPlainTextEdit* view, const QString& name)
{
    // The frame starts in the view's present parent. Adding the view to the inner layout then
    // moves it into the frame and takes it out of the layout that held it, so a caller that needs
    // the old position must ask for it beforehand. Placing the frame in a layout is the caller's
    // task.
    auto* frame = new GXBackgroundView(view->parentWidget());
    frame->setObjectName(name);
    frame->setCornerRadius(8);
    frame->setBackgroundColor(ColorAdditions::sharpSlotColor());
    auto* inside = new QVBoxLayout(frame);
    // The 4 pixels on either side are the 8 that buildParameterControls adds to the view's width
    // when it fixes the width of the frame.
    inside->setContentsMargins(4, 4, 4, 4);
    inside->addWidget(view);
    return frame;
}

// The hint over an empty prompt view, filling its visible area.
class GXAIWizardHintFollower : public QObject
{
public:
    // The follower is a child of the hint, so it is deleted with it and nobody has to keep a
    // pointer to it. The geometry is set once by hand because the filter acts only on later
    // resizes.
    GXAIWizardHintFollower(QWidget* viewport, QWidget* hint)
        : QObject(hint)
        , m_hint(hint)
    {
        viewport->installEventFilter(this);
        m_hint->setGeometry(viewport->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_hint)
            m_hint->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is only watched, never consumed: the viewport still has to handle its own
        // resize.
        return false;
    }

private:
    QPointer<QWidget> m_hint;
};

// Undo and Redo typed in a prompt view are the wizard's: the view keeps no
// history of its own and lets the window's commands have the keys.
class GXAIWizardPromptUndoKeys : public QObject
{
public:
    explicit GXAIWizardPromptUndoKeys(QObject* parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts, and a
        // text view claims Undo and Redo by accepting it. Ignoring the event and returning true
        // keeps it from the view, so the window's shortcut fires. Other keys go on as usual.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString aiWizardHintLabel(const QString& text, double pointSize)
{
    // The label is rich text, so the family name and the translated text are escaped; a "&" or "<"
    // in either would otherwise be read as markup. A size of 13 comes out as "font-size:13pt".
    return QStringLiteral("<div align=\"left\" style=\"font-family:'%1'; font-size:%2pt\">%3</div>")
        .arg(GXEnvironment::defaultFontWithSize(pointSize).family().toHtmlEscaped())
        .arg(pointSize)
        .arg(text.toHtmlEscaped());
}

void aiWizardColorSeedButton(GXSolidButton* button, bool chosen)
{
    // The two looks are accent colour with white text for the chosen button, and the slot colour
    // with normal text otherwise. The seed buttons, the image-use pair and the Reset button share
    // them.
    button->setBackgroundColor(chosen ? ColorAdditions::accentColor() : ColorAdditions::sharpSlotColor());
    button->setTextColor(chosen ? QColor::fromRgbF(1, 1, 1, 1) : ColorAdditions::sharpTextColor());
    button->update();
}

QFont aiWizardSystemFont(double pointSize)
{
    return GXEnvironment::defaultFontWithSize(pointSize);
}

// The interface's own sizes, which the language adjustments change.
constexpr int kAIWizardUseSeedWidth = 90;
constexpr int kAIWizardRandomWidth = 68;
constexpr int kAIWizardSeedSpacing = 6;
constexpr int kAIWizardStylePopoverWidth = 205;
constexpr double kAIWizardButtonTitleSize = 12;
constexpr double kAIWizardCheckBoxTitleSize = 11;

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------

qint32 GXAIWizardWindow::clampedSamplingSteps(double value)
{
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
    // The infinities stop here as well, so positive infinity gives 1 and not 50.
    if (!std::isfinite(value))
        return 1;
    // Clamping comes before the cut, so the number is sure to fit a qint32. The fraction is
    // dropped, not rounded: 17.8 gives 17 and 50.9 gives 50.
    return qint32(std::trunc(std::clamp(value, 1.0, 50.0)));
}

void GXAIWizardWindow::buildParameterControls()
{
    // The window's prompt view, size pop-up, floating buttons and undo manager must exist before
    // this runs, since they are used here or in the methods called from here. The order inside
    // matters too: the source first, then the controls, the bindings, the gesture connections, the
    // observations, and last the first refresh.
    const bool master = isMasterWizardWindow();
    m_parameterBindingSource = new GXAIWizardParameterSource(this);

    // The prompt in its frame, the negative prompt below it, then the two
    // buttons that open the pop-overs.
    QBoxLayout* column = aiWizardLayoutHolding(layout(), m_promptView);
    // The position must be read now. The next line moves the view into its frame and so out of
    // this column, after which the index could no longer be found.
    const int promptIndex = column ? column->indexOf(m_promptView) : -1;
    m_promptBackgroundView = aiWizardPromptFrame(m_promptView, QStringLiteral("promptBackgroundView"));
    m_promptBackgroundView->setFixedWidth(m_promptView->width() + 8);
    // The view's own history is off because edits are stored in the parameter set, where the
    // wizard's undo works. With two histories, one Undo could change the view and leave the set
    // behind.
    m_promptView->setUndoRedoEnabled(false);
    m_negativePromptView = new QPlainTextEdit(this);
    m_negativePromptView->setObjectName(QStringLiteral("negativePromptTextView"));
    m_negativePromptView->setFixedWidth(m_promptView->width());
    m_negativePromptView->setMaximumHeight(70);
    m_negativePromptView->setUndoRedoEnabled(false);
    m_negativeBackgroundView = aiWizardPromptFrame(m_negativePromptView, QStringLiteral("negativeBackgroundView"));
    m_negativeBackgroundView->setFixedWidth(m_promptView->width() + 8);
    auto* undoKeys = new GXAIWizardPromptUndoKeys(this);
    // One filter object serves both views. The views take the slot colour as their base and lose
    // their border, so that they merge with the rounded frame around them.
    for (QPlainTextEdit* view : {m_promptView, m_negativePromptView}) {
        view->installEventFilter(undoKeys);
        view->setFrameShape(QFrame::NoFrame);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, ColorAdditions::sharpSlotColor());
        view->setPalette(palette);
    }

    // The hint is a child of the viewport, so it lies over the text area. It would swallow a click
    // meant for the text, so it reports the finished press to emptyTextFieldAction, which gives
    // the focus to the view below. NoFocus keeps the hint from taking the keyboard itself.
    const auto makeHint = [this](QPlainTextEdit* view, const QString& name) {
        auto* hint = new GXBackgroundView(view->viewport());
        hint->setObjectName(name);
        hint->setLabelAlignment(0);
        hint->setPlaceholderLabel(true);
        hint->setLabelColor(QColor::fromRgbF(0.45f, 0.45f, 0.45f));
        hint->setMouseDownResponds(true);
        hint->setFocusPolicy(Qt::NoFocus);
        new GXAIWizardHintFollower(view->viewport(), hint);
        connect(hint, &GXBackgroundView::gestureEnded, this, [this, hint] { emptyTextFieldAction(hint); });
        return hint;
    };
    m_emptyPromptView = makeHint(m_promptView, QStringLiteral("emptyPromptView"));
    m_emptyNegativePromptView = makeHint(m_negativePromptView, QStringLiteral("emptyNegativePromptView"));

    // Without a parent given, the button becomes a child of the wizard. The pop-over buttons below
    // pass their pop-over instead.
    const auto solidButton = [this](const QString& title, const QString& name, QWidget* parent) {
        auto* button = new GXSolidButton(title, parent ? parent : this);
        button->setObjectName(name);
        button->setFont(aiWizardSystemFont(kAIWizardButtonTitleSize));
        button->setBackgroundColor(ColorAdditions::sharpSlotColor());
        button->setTextColor(ColorAdditions::sharpTextColor());
        button->setFixedHeight(28);
        return button;
    };
    m_stylePopoverButton = solidButton(tr("Image Use"), QStringLiteral("stylePopoverButton"), nullptr);
    // The tags 2 and 4 are how toggleAdvancedSettingsPopoverButton tells which pop-over to open,
    // so they must agree with the numbers tested there.
    ControlAdditions::setTag(m_stylePopoverButton, 2);
    m_advancedSettingsButton = solidButton(tr("Advanced"), QStringLiteral("advancedSettingsButton"), nullptr);
    ControlAdditions::setTag(m_advancedSettingsButton, 4);
    for (GXSolidButton* button : {m_stylePopoverButton, m_advancedSettingsButton}) {
        button->setCornerRadius(14);
        connect(button, &QAbstractButton::clicked, this, [this, button] { toggleAdvancedSettingsPopoverButton(button); });
    }
    // The view left a gap at promptIndex when it was framed, and the frame fills it. With the
    // prompt at index 3, the frame goes to 3, the title to 4, the negative prompt to 5 and the two
    // buttons to 6; what followed the prompt moves down by three.
    if (column && promptIndex >= 0) {
        column->insertWidget(promptIndex, m_promptBackgroundView);
        auto* negativeTitle = new QLabel(tr("Negative Prompt"), this);
        column->insertWidget(promptIndex + 1, negativeTitle);
        column->insertWidget(promptIndex + 2, m_negativeBackgroundView);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(m_stylePopoverButton);
        buttons->addWidget(m_advancedSettingsButton);
        column->insertLayout(promptIndex + 3, buttons);
    }

    // The image-use pop-over (tag 2).
    auto* stylePopover = new GXAIWizardParameterPopover(this);
    stylePopover->setObjectName(QStringLiteral("stylePopover"));
    stylePopover->anchor = m_stylePopoverButton;
    m_stylePopover = stylePopover;
    auto* styleColumn = new QVBoxLayout(stylePopover);
    styleColumn->setContentsMargins(8, 10, 8, 10);
    m_useShapeButton = new GXAIWizardImageUseButton(tr("Shape"), stylePopover);
    m_useShapeButton->setObjectName(QStringLiteral("useShapeButton"));
    m_useShapeAndColorButton = new GXAIWizardImageUseButton(tr("Shape & Color"), stylePopover);
    m_useShapeAndColorButton->setObjectName(QStringLiteral("useShapeAndColorButton"));
    m_useShapeButton->setToolTip(tr("The Shape option lets the AI to use shapes from the Glyphex document with no colors"));
    m_useShapeAndColorButton->setToolTip(
        tr("Use this option when you want specific colors to be preserved in the generated image"));
    auto* imageUse = new QHBoxLayout;
    for (GXSolidButton* button : {m_useShapeButton, m_useShapeAndColorButton}) {
        button->setFixedHeight(32);
        button->setCornerRadius(21);
        imageUse->addWidget(button);
        // The chosen one in the accent colour.
        connect(button, &QAbstractButton::toggled, button,
                [button](bool chosen) { aiWizardColorSeedButton(button, chosen); });
        // toggled is emitted only on a change, so the colour of the unchecked starting state has
        // to be set by hand once.
        aiWizardColorSeedButton(button, false);
    }
    styleColumn->addLayout(imageUse);
    m_aiKeepOriginalShapeButton = new GXCheckBox(tr("Keep Original Shape"), stylePopover);
    m_aiKeepOriginalShapeButton->setObjectName(QStringLiteral("aiKeepOriginalShapeButton"));
    m_aiUseSourceDesignStyleButton = new GXCheckBox(tr("Use Source Design Style"), stylePopover);
    m_aiUseSourceDesignStyleButton->setObjectName(QStringLiteral("aiUseSourceDesignStyleButton"));
    styleColumn->addWidget(m_aiKeepOriginalShapeButton);
    styleColumn->addWidget(m_aiUseSourceDesignStyleButton);
    // A starting value; applyLanguageAdjustments sets this width again at the end of the set-up
    // and widens it for some languages.
    stylePopover->setMinimumWidth(kAIWizardStylePopoverWidth);

    // The advanced settings pop-over (tag 4).
    auto* advanced = new GXAIWizardParameterPopover(this);
    advanced->setObjectName(QStringLiteral("advancedSettingsPopover"));
    advanced->anchor = m_advancedSettingsButton;
    m_advancedSettingsPopover = advanced;
    auto* form = new QFormLayout(advanced);
    form->setContentsMargins(12, 12, 12, 12);
    m_samplerPopUpButton = new GXPopUpButton(advanced);
    m_samplerPopUpButton->setObjectName(QStringLiteral("samplerPopUpButton"));
    // The list depends on the kind of window, and bindParameterControls picks the key by the same
    // test. List and key have to stay paired, or a value stored for one list would be shown
    // against the other.
    for (const QString& name : GXAIPropertyStorage::aiSamplersArray(master ? 2 : 1))
        m_samplerPopUpButton->addItem(StringAdditions::localizedString(name));
    m_schedulerPopUpButton = new GXPopUpButton(advanced);
    m_schedulerPopUpButton->setObjectName(QStringLiteral("schedulerPopUpButton"));
    for (const QString& name : GXAIPropertyStorage::aiSchedulersArray())
        m_schedulerPopUpButton->addItem(StringAdditions::localizedString(name));
    form->addRow(tr("Sampler:"), m_samplerPopUpButton);
    form->addRow(tr("Scheduler:"), m_schedulerPopUpButton);

    // Builds one row and hands the slider and the field back through the two reference parameters.
    // The name is the stem of both object names: "guidance" gives "guidanceSlider" and
    // "guidanceTextField".
    const auto sliderRow = [advanced](const QString& name, double low, double high, int decimals, GXSlider*& slider,
                                      GXTextField*& field) {
        slider = new GXSlider(advanced);
        slider->setObjectName(name + QStringLiteral("Slider"));
        slider->setMinValue(low);
        slider->setMaxValue(high);
        slider->setMinimumWidth(140);
        field = new GXTextField(advanced);
        field->setObjectName(name + QStringLiteral("TextField"));
        field->setNumeric(true, decimals);
        field->setFixedWidth(48);
        auto* row = new QHBoxLayout;
        row->addWidget(slider, 1);
        row->addWidget(field);
        return row;
    };
    // The ends 1 and 50 repeat the limits in clampedSamplingSteps. A wider slider would offer
    // positions that are stored as a different number.
    form->addRow(tr("Steps:"), sliderRow(QStringLiteral("samplingSteps"), 1, 50, 1, m_samplingStepsSlider,
                                         m_samplingStepsTextField));
    form->addRow(tr("Guidance:"),
                 sliderRow(QStringLiteral("guidance"), 1, 20, 1, m_guidanceSlider, m_guidanceTextField));

    m_useSeedButton = solidButton(tr("Use Seed"), QStringLiteral("useSeedButton"), advanced);
    // useSeedButton reads tag 0 as "use the typed seed" and another tag as random, so the two
    // buttons can share one handler.
    ControlAdditions::setTag(m_useSeedButton, 0);
    m_useRandomSeedButton = solidButton(tr("Random"), QStringLiteral("useRandomSeedButton"), advanced);
    ControlAdditions::setTag(m_useRandomSeedButton, 1);
    auto* seedRow = new QHBoxLayout;
    // applyLanguageAdjustments finds this row by its name to change the spacing, since no member
    // keeps a pointer to it.
    seedRow->setObjectName(QStringLiteral("seedButtonsRow"));
    seedRow->addWidget(m_useSeedButton);
    seedRow->addWidget(m_useRandomSeedButton);
    seedRow->addStretch(1);
    form->addRow(tr("Seed:"), seedRow);
    m_seedTextField = new GXTextField(advanced);
    m_seedTextField->setObjectName(QStringLiteral("seedTextField"));
    m_seedTextField->setPlaceholderText(tr("Random"));
    form->addRow(QString(), m_seedTextField);
    // Only the in-house window gets this field. Elsewhere the pointer stays unset, which is why
    // the connection loop and bindParameterControls test it before use.
    if (master) {
        m_loraNameTextField = new GXTextField(advanced);
        m_loraNameTextField->setObjectName(QStringLiteral("loraNameTextField"));
        form->addRow(tr("LoRA:"), m_loraNameTextField);
    }
    m_upscalePopUpButton = new GXPopUpButton(advanced);
    m_upscalePopUpButton->setObjectName(QStringLiteral("upscalePopUpButton"));
    // The rate travels as the item's tag and not as its position: "3x" is the item at index 1 and
    // carries tag 3. The binding uses selectedTag, so the set holds the rate itself.
    for (int rate : {2, 3, 4}) {
        m_upscalePopUpButton->addItem(QStringLiteral("%1x").arg(rate));
        m_upscalePopUpButton->setItemData(m_upscalePopUpButton->count() - 1, rate, ControlAdditions::TagRole);
    }
    form->addRow(tr("Upscale:"), m_upscalePopUpButton);
    m_upscaleButton = new GXIconButton(advanced);
    m_upscaleButton->setObjectName(QStringLiteral("upscaleButton"));
    m_upscaleButton->setToolTip(tr("Upscale"));
    m_upscaleButton->hide();
    m_resetParametersButton = solidButton(tr("Reset"), QStringLiteral("resetParametersButton"), advanced);
    form->addRow(QString(), m_resetParametersButton);
    for (GXSolidButton* button : {m_resetParametersButton, m_useRandomSeedButton, m_useSeedButton})
        button->setCornerRadius(21);

    // The floating buttons' tooltips.
    m_saveButton->setToolTip(tr("Export"));
    m_cutMaskButton->setToolTip(tr("Remove Background"));
    m_zoomButton->setToolTip(tr("Zoom In"));
    m_zoomOutButton->setToolTip(tr("Zoom Out"));
    m_deleteButton->setToolTip(tr("Delete"));
    m_infoButton->setToolTip(tr("Parameters"));

    // The bindings take the control pointers, so every bound control must exist by now. They are
    // also made before the gesture connections below: Qt calls slots in the order of connection,
    // so where both listen to one signal the value is stored before changeParameter looks at it.
    bindParameterControls();

    // Every gesture of a control ends in the common action.
    connect(m_samplerPopUpButton, &QComboBox::activated, this, [this] { changeParameter(m_samplerPopUpButton); });
    connect(m_schedulerPopUpButton, &QComboBox::activated, this, [this] { changeParameter(m_schedulerPopUpButton); });
    connect(m_upscalePopUpButton, &QComboBox::activated, this, [this] { changeParameter(m_upscalePopUpButton); });
    connect(m_samplingStepsSlider, &GXSlider::action, this, [this] { changeParameter(m_samplingStepsSlider); });
    connect(m_guidanceSlider, &GXSlider::action, this, [this] { changeParameter(m_guidanceSlider); });
    for (GXTextField* field : {m_samplingStepsTextField, m_guidanceTextField, m_seedTextField, m_loraNameTextField}) {
        if (field)
            connect(field, &GXTextField::valueChanged, this, [this, field] { controlTextDidChange(field); });
    }
    // These connect to clicked and not to toggled. Undo, or a press on the partner button, also
    // toggles them through their bindings, and that must not run the common action a second time.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_useShapeButton, m_useShapeAndColorButton, m_aiKeepOriginalShapeButton, m_aiUseSourceDesignStyleButton})
        connect(button, &QAbstractButton::clicked, this, [this, button] { changeParameter(button); });
    // The seed buttons skip changeParameter and go to their own handler, which sets aiUseSeedCheck
    // directly; no binding is made for that key.
    for (GXSolidButton* button : {m_useSeedButton, m_useRandomSeedButton})
        connect(button, &QAbstractButton::clicked, this, [this, button] { useSeedButton(button); });
    connect(m_resetParametersButton, &QAbstractButton::clicked, this, [this] { resetParametersButton(); });
    connect(m_negativePromptView, &QPlainTextEdit::textChanged, this,
            [this] { promptViewTextDidChange(m_negativePromptView); });

    // Undo and redo of the prompts show up in their views.
    m_parameterBindingSource->observe(QStringLiteral("aiPrompt"), [this] { updatePromptTextView(); });
    m_parameterBindingSource->observe(QStringLiteral("aiNegativePrompt"), [this] { updatePromptTextView(); });
    // The seed choice has no bound control, so this observation is what recolours the buttons when
    // the value changes from elsewhere.
    m_parameterBindingSource->observe(QStringLiteral("aiUseSeedCheck"), [this] { updateSeedButtons(); });
    // Undo and redo of a size choice show the size and rebuild the copy for it.
    m_parameterBindingSource->observe(QStringLiteral("aiSizeType"), [this] { sizeTypeDidChange(); });

    // The hints get their text here and have none before. The two refreshes after it give a
    // consistent start even without a set: "Random" is highlighted, and the hints show or hide by
    // what the views contain.
    applyLanguageAdjustments(GXEnvironment::languageCode());
    updateSeedButtons();
    updatePromptTextView();
}

// Passing the wizard's undo manager in the options makes the writes of these controls undoable.
// Controls that show the same parameter, such as a slider and its field, are not connected to each
// other; each is bound to the same key, and the set is what they have in common.
void GXAIWizardWindow::bindParameterControls()
{
    Binding::Options options;
    options.undoManager = m_undoManager;
    const auto bind = [this, &options](QObject* control, const QByteArray& property, const QString& key) {
        return new Binding(control, property, m_parameterBindingSource, QStringLiteral("aiProperties.") + key, options);
    };
    bind(m_samplerPopUpButton, "value",
         isMasterWizardWindow() ? QStringLiteral("aiSamplerIndexNew") : QStringLiteral("aiSamplerIndex"));
    bind(m_schedulerPopUpButton, "value", QStringLiteral("aiSchedulerIndex"));
    bind(m_samplingStepsSlider, "value", QStringLiteral("aiSamplingSteps"));
    bind(m_samplingStepsTextField, "value", QStringLiteral("aiSamplingSteps"));
    bind(m_guidanceSlider, "value", QStringLiteral("aiParam1"));
    bind(m_guidanceTextField, "value", QStringLiteral("aiParam1"));
    bind(m_useShapeAndColorButton, "checked", QStringLiteral("aiUseSourceDesignStyle"));
    bind(m_aiKeepOriginalShapeButton, "value", QStringLiteral("aiUseKeepOriginalShape"));
    bind(m_aiUseSourceDesignStyleButton, "value", QStringLiteral("aiUseSourceDesignStyle"));
    bind(m_seedTextField, "value", QStringLiteral("aiSeed"));
    if (m_loraNameTextField)
        bind(m_loraNameTextField, "value", QStringLiteral("aiLoraName"));
    bind(m_upscalePopUpButton, "selectedTag", QStringLiteral("aiUpscaleRate"));
    // A copy of the options, so that the negation applies to this binding alone. With false
    // stored, "Shape" is checked and "Shape & Color" is not. Pressing "Shape & Color" stores true
    // and unchecks "Shape"; pressing "Shape" checks it, and its true is stored as false.
    Binding::Options negated = options;
    negated.valueTransformerName = QStringLiteral("NSNegateBoolean");
    new Binding(m_useShapeButton, "checked", m_parameterBindingSource,
                QStringLiteral("aiProperties.aiUseSourceDesignStyle"), negated);
}

// ---- Language adjustments ---------------------------------------------------------------------

void GXAIWizardWindow::applyLanguageAdjustments(const QString& languageCode)
{
    // Codes are compared whole, so one with a region, such as "de-AT", gets the general sizes.
    // Each setting below also has a value for the remaining languages, so the method can run again
    // for another code without traces of the former one. The texts come from tr(), not from the
    // code given here.
    const QString code = languageCode;
    const bool de = code == QLatin1String("de");
    const bool fr = code == QLatin1String("fr");
    const bool es = code == QLatin1String("es");

    // The hints: 12 points in French, 11 in German, 13 otherwise.
    const double hintSize = fr ? 12 : (de ? 11 : 13);
    // The size is given twice on purpose: once as the widget's font and once inside the label's
    // markup, which carries its own font size.
    const QFont hintFont = GXEnvironment::defaultFontWithSize(hintSize);
    m_emptyPromptView->setFont(hintFont);
    m_emptyPromptView->setLabel(aiWizardHintLabel(
        tr("Type in a detailed description of what you expect to see in the AI-generated image"), hintSize));
    m_emptyNegativePromptView->setFont(hintFont);
    m_emptyNegativePromptView->setLabel(
        aiWizardHintLabel(tr("Describe what you want to exclude from the AI-generated image"), hintSize));

    // The seed buttons.
    const bool seedSmall = de || fr || es;
    const QFont buttonFont = aiWizardSystemFont(kAIWizardButtonTitleSize);
    m_useSeedButton->setFont(seedSmall ? aiWizardSystemFont(11) : buttonFont);
    // This comes to 108 for French, 100 for German and Spanish, and 90 for the rest. The "Random"
    // button keeps one width and gets the smaller font only in Spanish.
    m_useSeedButton->setMinimumWidth(fr ? 108 : (seedSmall ? 100 : kAIWizardUseSeedWidth));
    m_useRandomSeedButton->setFont(es ? aiWizardSystemFont(11) : buttonFont);
    m_useRandomSeedButton->setMinimumWidth(kAIWizardRandomWidth);
    if (auto* row = m_useSeedButton->parentWidget()->findChild<QHBoxLayout*>(QStringLiteral("seedButtonsRow")))
        row->setSpacing(fr ? 8 : ((de || es) ? 14 : kAIWizardSeedSpacing));

    // The image-use pop-over and its controls.
    m_stylePopover->setMinimumWidth((fr || de || code == QLatin1String("ja")) ? 225 : kAIWizardStylePopoverWidth);
    m_useShapeAndColorButton->setFont(fr ? aiWizardSystemFont(12) : buttonFont);
    m_useShapeButton->setFont(buttonFont);
    const bool smallChecks = de || fr || es;
    for (GXCheckBox* box : {m_aiKeepOriginalShapeButton, m_aiUseSourceDesignStyleButton})
        box->setFont(aiWizardSystemFont(smallChecks ? 10 : kAIWizardCheckBoxTitleSize));
    // The titles with a colon are separate source strings, so each form needs its own entry in the
    // translations.
    m_aiKeepOriginalShapeButton->setTitle(smallChecks ? tr("Keep Original Shape:") : tr("Keep Original Shape"));
    m_aiUseSourceDesignStyleButton->setTitle(smallChecks ? tr("Use Source Design Style:")
                                                         : tr("Use Source Design Style"));

    // Pop-ups fitted to their content.
    const auto fitted = [](QComboBox* popUp, bool fit) {
        // AdjustToContentsOnFirstShow is Qt's default policy, so a pop-up that needs no fitting is
        // put back to the normal behaviour.
        popUp->setSizeAdjustPolicy(fit ? QComboBox::AdjustToContents
                                       : QComboBox::AdjustToContentsOnFirstShow);
        popUp->adjustSize();
    };
    fitted(m_upscalePopUpButton, de);
    fitted(m_samplerPopUpButton, fr || es);
    // The size pop-up is not made in buildParameterControls, so it must exist before this method
    // is called.
    fitted(m_sizePopUp, es);
}

// ---- The common action ----------------------------------------------------------------------

void GXAIWizardWindow::changeParameter(QObject* sender)
{
    // An open info view is closed first, since a changed parameter means the user is back at the
    // controls. Without a sender, this and the edited mark are all that happens.
    if (isInfoViewShown())
        toggleInfoView();
    markOwnerEdited();
    if (sender == m_sizePopUp)
        m_sizePopUp->hidePopup();
    if (sender && (sender == m_samplingStepsSlider || sender == m_samplingStepsTextField)) {
        // The control may still show a raw number such as 20.6, so it goes through the same limit
        // as in acceptedValue and is compared as 20. The write below then happens only if the set
        // holds something else.
        const double value = sender == m_samplingStepsSlider ? m_samplingStepsSlider->doubleValue()
                                                               : m_samplingStepsTextField->value().toDouble();
        const qint32 steps = clampedSamplingSteps(value);
        GXAIPropertyStorage* set = parameterSet();
        // Usually the binding stored it already; then no second undo step.
        if (set && set->aiSamplingSteps() != steps)
            set->setValueForKeyPath(QStringLiteral("aiSamplingSteps"), steps);
    }
    // The custom mask view is enabled exactly when its check box is on.
    if (sender && sender == static_cast<QObject*>(m_useCustomMaskCheckBox))
        customMaskCheckChanged();
}

void GXAIWizardWindow::controlTextDidChange(QObject* field)
{
    changeParameter(field);
}

void GXAIWizardWindow::sizeTypePopUpMenuItemView(int tag)
{
    // Without a document the choice is dropped and only the menu closes. With one, the new size is
    // stored before the copy is rebuilt for it. Choosing the current size again stores nothing,
    // and so makes no undo step, but still rebuilds the copy.
    if (m_origDoc) {
        if (tag != sizeType())
            writeParameter(QStringLiteral("size_type"), tag);
        setupDocument(m_origDoc, tag);
        changeParameter(m_sizePopUp);
    }
    m_sizePopUp->hidePopup();
}

void GXAIWizardWindow::sizeTypeDidChange()
{
    // A choice made in the menu already shows; the copy's own correction of
    // an unoffered size must not start over.
    if (!m_origDoc || m_followingSizeType || m_sizePopUp->currentData().toInt() == sizeType())
        return;
    // The flag makes a nested call return at once, because setupDocument can change the size again
    // and so trigger the observation that led here. As an example, undo puts the stored size from
    // 3 back to 1 while the menu still shows 3; the copy is then set up once for 1.
    m_followingSizeType = true;
    setupDocument(m_origDoc, sizeType());
    m_followingSizeType = false;
}

// ---- Prompt views -----------------------------------------------------------------------------

void GXAIWizardWindow::promptViewTextDidChange(QPlainTextEdit* view)
{
    // Without a set there is nowhere to keep the text, so neither the set nor the hints are
    // touched.
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return;
    const bool prompt = view == m_promptView;
    const QString text = view->toPlainText();
    const QString stored = prompt ? set->aiPrompt() : set->aiNegativePrompt();
    // Writing the prompt triggers the observation that calls updatePromptTextView. That method
    // finds the view's text equal to the stored one and leaves it alone, so the cursor does not
    // jump and the round ends there.
    if (text != stored)
        set->setValueForKeyPath(prompt ? QStringLiteral("aiPrompt") : QStringLiteral("aiNegativePrompt"), text);
    updateEmptyPromptView();
    // Typing a prompt answers the note about a missing one. It is the
    // wizard's to undo and leaves the user's document as it was.
    if (prompt)
        promptTextDidChange();
}

void GXAIWizardWindow::updatePromptTextView()
{
    GXAIPropertyStorage* set = parameterSet();
    const QFont font = GXEnvironment::defaultFontWithSize(14);
    const QColor color = ColorAdditions::sharpAlternateTextColor();
    for (QPlainTextEdit* view : {m_promptView, m_negativePromptView}) {
        if (!view)
            continue;
        view->setFont(font);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, color);
        view->setPalette(palette);
        // Font and colour are set even without a set; the text then stays as it is.
        if (!set)
            continue;
        const QString text = view == m_promptView ? set->aiPrompt() : set->aiNegativePrompt();
        // Typing keeps its place: only a different text is put in.
        if (view->toPlainText() != text) {
            // With signals on, putting the text in would look like typing: textChanged would lead
            // to promptViewTextDidChange and, for the main prompt, on to promptTextDidChange. As
            // the signal is held back, the hints have to be refreshed by the call at the end.
            const QSignalBlocker blocker(view);
            view->setPlainText(text);
            // setPlainText leaves the cursor at the start, so it is moved to where typing would go
            // on.
            view->moveCursor(QTextCursor::End);
        }
    }
    updateEmptyPromptView();
}

void GXAIWizardWindow::updateEmptyPromptView()
{
    // Only a completely empty text shows the hint. A single space counts as text and hides it.
    if (m_emptyPromptView)
        m_emptyPromptView->setHidden(!m_promptView->toPlainText().isEmpty());
    if (m_emptyNegativePromptView)
        m_emptyNegativePromptView->setHidden(!m_negativePromptView->toPlainText().isEmpty());
}

void GXAIWizardWindow::emptyTextFieldAction(QObject* hintView)
{
    // A sender that is neither hint gives null, and the focus stays where it is.
    QPlainTextEdit* view = hintView == m_emptyPromptView           ? m_promptView
                           : hintView == m_emptyNegativePromptView ? m_negativePromptView
                                                                   : nullptr;
    if (view)
        view->setFocus(Qt::MouseFocusReason);
}

// ---- Refresh, seed and reset ----------------------------------------------------------------

void GXAIWizardWindow::restoreParameters(const QVariantMap& parameters, bool enableControls)
{
    // Neither argument is read. The values come from the window's current parameter set, which is
    // handed to the binding source here.
    Q_UNUSED(parameters);
    Q_UNUSED(enableControls);
    // The bindings read through the source, while the refreshes below ask the window for its set.
    // Without this step the bound controls would go on showing and writing the former set.
    if (m_parameterBindingSource)
        m_parameterBindingSource->setParameterSet(parameterSet());
    updateSeedButtons();
    updatePromptTextView();
    refreshStylePicture();
}

void GXAIWizardWindow::useSeedButton(QObject* sender)
{
    auto* button = qobject_cast<QAbstractButton*>(sender);
    GXAIPropertyStorage* set = parameterSet();
    if (!button || !set)
        return;
    // Tag 0 is "Use Seed". The random button changes only the check; the number typed earlier
    // stays in the set and can be used again.
    const bool on = ControlAdditions::tag(button) == 0;
    set->setAiUseSeedCheck(on);
    if (on) {
        // The seed is typed in the pop-over that holds the field.
        m_seedTextField->setFocus(Qt::OtherFocusReason);
    }
    updateSeedButtons();
}

void GXAIWizardWindow::updateSeedButtons()
{
    GXAIPropertyStorage* set = parameterSet();
    // A missing set counts as "no fixed seed", so "Random" is the highlighted one.
    const bool on = set && set->aiUseSeedCheck();
    aiWizardColorSeedButton(m_useSeedButton, on);
    aiWizardColorSeedButton(m_useRandomSeedButton, !on);
    aiWizardColorSeedButton(m_resetParametersButton, true);
    // The field is only dimmed, not disabled, so a seed can still be typed while "Random" is
    // chosen.
    m_seedTextField->setColorName(on ? QStringLiteral("controlTextColor") : QStringLiteral("disabledControlTextColor"));
}

void GXAIWizardWindow::resetParametersButton()
{
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return;
    // The defaults are read from a newly made storage, so they are kept in one place and a change
    // there reaches this reset too. A parameter that should be reset needs its own line below; the
    // main prompt has none and stays as typed.
    const GXAIPropertyStorage fresh;
    set->setAiUseSeedCheck(fresh.aiUseSeedCheck());
    set->setAiSeed(fresh.aiSeed());
    set->setAiUseUpscale(fresh.aiUseUpscale());
    set->setAiUpscaleRate(fresh.aiUpscaleRate());
    set->setAiNegativePrompt(fresh.aiNegativePrompt());
    set->setAiSamplerIndex(fresh.aiSamplerIndex());
    set->setAiSamplingSteps(fresh.aiSamplingSteps());
    set->setAiParam1(fresh.aiParam1());
    set->setAiSegmentControlCheck(fresh.aiSegmentControlCheck());
    set->setAiDepthCheck(fresh.aiDepthCheck());
    set->setAiCannyCheck(fresh.aiCannyCheck());
    set->setAiUseRefiner(fresh.aiUseRefiner());
    set->setAiRefinerPercentage(fresh.aiRefinerPercentage());
    // Puts the default negative prompt into its view. The view blocks its signals meanwhile, so
    // the reset is not taken for typing.
    updatePromptTextView();
    updateSeedButtons();
    updateEmptyPromptView();
}

// ---- Pop-overs --------------------------------------------------------------------------------

void GXAIWizardWindow::toggleAdvancedSettingsPopoverButton(QWidget* sender)
{
    auto* button = qobject_cast<QAbstractButton*>(sender);
    // A button has its tag read by ControlAdditions, another widget by its "tag" property, which
    // reads as 0 when absent. No sender gives -1. As just 2 and 4 name a pop-over, a null sender
    // always ends at the test below, and the code after it may use the sender freely.
    const qint64 tag = button ? ControlAdditions::tag(button) : sender ? sender->property("tag").toLongLong() : -1;
    QWidget* popover = tag == 2 ? m_stylePopover : tag == 4 ? m_advancedSettingsPopover : nullptr;
    if (!popover)
        return;
    // A second call while the pop-over is open closes it. A mouse press on the anchor is already
    // dealt with by the pop-over itself, so this serves calls that arrive in another way.
    if (popover->isVisible()) {
        popover->hide();
        return;
    }
    // The cast is unchecked, so a pop-over added to the choice above must also be a
    // GXAIWizardParameterPopover.
    static_cast<GXAIWizardParameterPopover*>(popover)->anchor = sender;
    // The size has to be settled before the placing, which is given the pop-over to position; the
    // language adjustments may have changed widths since it was last shown.
    popover->adjustSize();
    // At the sender's right edge.
    WindowAdditions::placePopover(*popover, *sender, WindowAdditions::PopoverEdge::Beside);
    popover->show();
}

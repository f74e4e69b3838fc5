// The AI wizard's two panels: the info view that floats over the result and
// tells how the shown entry was made (and can put its parameters back), and
// the annotation panel beside the result area for the wizard's notes,
// errors and the question asked while a generation runs.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXStackView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/AIWizard/GXAIWizardAnnotationPanel.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

// Moves the parameters of the history entry at m_historyIndex into the info view and runs the
// annotation panel's notes and answers. An entry's parameter map goes through
// GXAIWizardInfoValues::restore into m_infoValues, then into the labels, and last the view is
// fitted to its stack; that order matters, as each step reads the result of the one before. The
// info view counts as shown by its parent widget, while the annotation panel is placed in screen
// coordinates and has to be moved along with the window. The annotation panel's state key ties its
// place, its stored check box and the meaning of its buttons together.
Q_DECLARE_LOGGING_CATEGORY(lcAIWizard)

namespace {

// The info view's width; its height follows its content.
constexpr int kInfoPanelWidth = 300;
// Room for an overlay scroll bar beside the info stack.
constexpr int kInfoPanelScrollerRoom = 12;

// Free functions and GXAIWizardInfoValues translate here under the wizard's context, so that their
// texts are looked up beside the window's own.
QString infoPanelTr(const char* text)
{
    return QCoreApplication::translate("GXAIWizardWindow", text);
}

QString infoPanelYesNo(bool value)
{
    return value ? infoPanelTr("YES") : infoPanelTr("NO");
}

bool infoPanelBool(const QVariantMap& params, const QString& key)
{
    return params.value(key).toBool();
}

// A missing key, a value that does not convert, an infinity or a NaN all give 0.0, so callers can
// format or convert the result without a test of their own.
double infoPanelDouble(const QVariantMap& params, const QString& key)
{
    bool ok = false;
    const double value = params.value(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Goes through double, so a fraction is cut off: 20.9 gives 20. The limits are tested before the
// cast because converting a double outside the range of qint32 is undefined; 3e9 gives 2147483647
// instead.
qint32 infoPanelInt(const QVariantMap& params, const QString& key)
{
    const double value = infoPanelDouble(params, key);
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

QLabel* infoPanelLabel(QWidget* parent, const QString& name, bool wraps)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(wraps);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The palette is copied, changed in one role and set again, which leaves the label's other
    // colours as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorAdditions::sharpTextColor());
    label->setPalette(palette);
    return label;
}

// A text field of the info view on the field colour.
QLabel* infoPanelTextField(QWidget* parent, const QString& name)
{
    // Wraps, since a prompt can be longer than the panel is wide. The Window colour set below is
    // painted only because auto-fill is on; a child widget otherwise lets its parent's background
    // through.
    QLabel* field = infoPanelLabel(parent, name, true);
    field->setAutoFillBackground(true);
    field->setMargin(6);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Window, ColorAdditions::sharpBackgroundViewColor());
    field->setPalette(palette);
    return field;
}

// Tells the wizard when its window moves or is resized, for its panels, and
// when the application's palette (its light or dark look) changes while the
// wizard is shown: the application is watched only from show to hide.
class GXAIWizardPanelsWindowWatcher : public QObject
{
public:
    // The wizard is also the QObject parent, so the watcher is deleted with it and m_wizard stays
    // valid for as long as events arrive.
    GXAIWizardPanelsWindowWatcher(GXAIWizardWindow* wizard) : QObject(wizard), m_wizard(wizard) {}

protected:
    // While installed on the application this sees the events of other objects too, so both
    // branches test the watched object first. Coming back from minimised may install it again; Qt
    // then moves the existing filter rather than adding a second one. The base class's answer is
    // returned, so events travel on to their receivers.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_wizard) {
            if (event->type() == QEvent::Move)
                m_wizard->windowDidMoveForPanels();
            else if (event->type() == QEvent::Resize)
                m_wizard->windowDidResizeForPanels();
            else if (event->type() == QEvent::Show)
                QCoreApplication::instance()->installEventFilter(this);
            else if (event->type() == QEvent::Hide && !event->spontaneous()) // not when minimised
                QCoreApplication::instance()->removeEventFilter(this);
        } else if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            m_wizard->reflectEffectiveAppearance();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    GXAIWizardWindow* m_wizard;
};

} // namespace

// ---- Info values ------------------------------------------------------------------------------

void GXAIWizardInfoValues::restore(const QVariantMap& params)
{
    const auto has = [&params](const char* key) { return params.contains(QLatin1String(key)); };
    const auto flag = [&params](const char* key) { return infoPanelBool(params, QLatin1String(key)); };
    const auto number = [&params](const char* key) { return infoPanelDouble(params, QLatin1String(key)); };
    const auto whole = [&params](const char* key) { return infoPanelInt(params, QLatin1String(key)); };
    const auto text = [&params](const char* key) { return params.value(QLatin1String(key)).toString(); };

    aiInfoParam1 = number("guidance_scale");
    aiInfoParam2 = number("controlnet_scale");
    // The stored strength runs opposite to the shown amount: a strength of 0.7 is shown as 0.30.
    // Without the key, strength reads as 0 and the amount becomes 1.0.
    aiInfoParam3 = 1.0 - number("strength");
    aiInfoSamplingSteps = whole("sampling_steps");
    aiInfoUniversalCheck = flag("segment_control");
    aiInfoSegmentControlCheck = aiInfoUniversalCheck;
    aiInfoDepthCheck = flag("depth_check");
    aiInfoCannyCheck = flag("canny_check");
    aiInfoRefinerCheck = flag("use_refiner");
    aiInfoUseRefiner = aiInfoRefinerCheck;
    aiInfoUsePreprocessingCheck = flag("use_preprocessing");
    aiInfoQRMonsterCheck = flag("qrmonster_check");
    aiInfoGenerateCustomMaskCheck = flag("custom_mask_check");
    aiInfoNoCache = flag("no_cache");

    // Entries made before the shape and style switches say whether the
    // image was used at all, and whether only the prompt was.
    if (has("use_keep_original_shape"))
        aiInfoUseKeepOriginalShape = flag("use_keep_original_shape");
    else if (has("use_image_as_input"))
        aiInfoUseKeepOriginalShape = flag("use_image_as_input");
    // The newer key wins. For an older entry, use_image_as_input off turns the style off; with it
    // on, prompt_only decides: true for both gives shape on and style off. If the image was used
    // but prompt_only is absent, the former value stays.
    if (has("use_source_design_style")) {
        aiInfoUseSourceDesignStyle = flag("use_source_design_style");
    } else if (has("use_image_as_input")) {
        if (!flag("use_image_as_input"))
            aiInfoUseSourceDesignStyle = false;
        else if (has("prompt_only"))
            aiInfoUseSourceDesignStyle = !flag("prompt_only");
    }
    aiInfoImageAsInputCheck = flag("use_keep_original_shape");
    aiInfoPromptOnlyCheck = !flag("use_source_design_style");

    if (has("refiner_percentage"))
        aiInfoRefinerPercentage = number("refiner_percentage");
    aiInfoSamplerName = text("sampler_name_new");
    aiInfoSchedulerName = text("scheduler_name");
    aiInfoUniversalConditionString = infoPanelYesNo(aiInfoUniversalCheck);
    aiInfoDepthConditionString = infoPanelYesNo(aiInfoDepthCheck);
    aiInfoCannyConditionString = infoPanelYesNo(aiInfoCannyCheck);
    aiInfoRefinerConditionString = infoPanelYesNo(aiInfoRefinerCheck);
    if (has("loraName"))
        aiInfoLoraName = text("loraName");
    // A style name can be stored while use_style is off; it is dropped here, so that styleLine()
    // tells "No Style" for such an entry.
    aiInfoStyleName = flag("use_style") ? text("style_name") : QString();
    aiInfoStyleAmount = number("style_amount");
    if (has("num_images"))
        aiInfoNumImages = whole("num_images");
    if (has("seed"))
        aiInfoSeed = text("seed");
    aiInfoUseUpscale = flag("use_upscale");
    if (has("upscale_rate"))
        aiInfoUpscaleRate = whole("upscale_rate");
    if (has("prompt"))
        aiInfoPrompt = text("prompt");
    if (has("negative_prompt"))
        aiInfoNegativePrompt = text("negative_prompt");
}

// An empty name means no style. With a name, the amount follows with two decimals, so an amount of
// 0.5 ends the line with "(0.50)". The texts go into one arg() call, which replaces the markers in
// a single pass, so a "%1" inside a style name is left alone.
QString GXAIWizardInfoValues::styleLine() const
{
    if (!aiInfoStyleName.isEmpty())
        return QStringLiteral("%1: %2 (%3)")
            .arg(infoPanelTr("Style"), aiInfoStyleName, QString::asprintf("%.2f", aiInfoStyleAmount));
    return QStringLiteral("%1: %2").arg(infoPanelTr("Style"), infoPanelTr("No Style"));
}

// Only picks the wording; whether the line is seen at all is decided by aiInfoImageAsInputCheck in
// updateInfoViewWithSourceImage().
QString GXAIWizardInfoValues::imageUseLine() const
{
    return aiInfoPromptOnlyCheck ? infoPanelTr("Use image as Shape") : infoPanelTr("Use image as Shape & Color");
}

// ---- Building ---------------------------------------------------------------------------------

void GXAIWizardWindow::buildPanels(QBoxLayout* row)
{
    // The info view: a rounded panel with a shadow, taken out of the result
    // area and put back into it; it answers its own presses so that they
    // never reach the picture under it.
    m_infoViewHolder = new QWidget(this);
    // The hidden holder keeps the info view a child of the window while it is out of the preview
    // container, so it is still owned and stays out of sight.
    m_infoViewHolder->hide();
    m_infoView = new GXBackgroundView(m_infoViewHolder);
    m_infoView->setObjectName(QStringLiteral("infoView"));
    m_infoView->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    m_infoView->setCornerRadius(8);
    m_infoView->setMouseDownResponds(true);
    m_infoView->setMouseDownCanMoveWindow(false);
    auto* shadow = new QGraphicsDropShadowEffect(m_infoView);
    shadow->setColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    m_infoView->setGraphicsEffect(shadow);
    // The width is settled here and kept by every later fit; the height of 200 only lasts until
    // the first fit.
    m_infoView->resize(kInfoPanelWidth, 200);

    m_infoTabView = new QStackedWidget(m_infoView);
    m_infoTabView->setObjectName(QStringLiteral("infoTabView"));
    auto* page = new QWidget(m_infoTabView);
    page->setObjectName(QStringLiteral("INFO"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_infoScrollView = new QScrollArea(page);
    m_infoScrollView->setObjectName(QStringLiteral("infoScrollView"));
    m_infoScrollView->setFrameShape(QFrame::NoFrame);
    m_infoScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Setting a viewport replaces the scroll area's own one, so the auto-fill flag is changed
    // afterwards and on the new viewport.
    m_infoScrollView->setViewport(new GXFlippedClipView(m_infoScrollView));
    m_infoScrollView->viewport()->setAutoFillBackground(false);
    // The stack is sized by fitInfoViewToStack(). A resizable widget would be stretched to the
    // viewport by the scroll area, and the content's own height would be lost.
    m_infoScrollView->setWidgetResizable(false);
    pageLayout->addWidget(m_infoScrollView);
    m_infoTabView->addWidget(page);

    m_infoStackView = new GXStackView(Qt::Vertical);
    m_infoStackView->setObjectName(QStringLiteral("infoStackView"));
    m_infoStackView->setAutoFillBackground(false);
    auto* heading = infoPanelLabel(m_infoStackView, QStringLiteral("infoTabTitle"), false);
    heading->setText(tr("INFO"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    m_infoStackView->addArrangedSubview(heading);
    m_infoSourceImageView = new QLabel(m_infoStackView);
    m_infoSourceImageView->setObjectName(QStringLiteral("infoSourceImageView"));
    m_infoSourceImageView->setAlignment(Qt::AlignCenter);
    m_infoSourceImageView->setAutoFillBackground(true);
    {
        QPalette palette = m_infoSourceImageView->palette();
        palette.setColor(QPalette::Window, ColorAdditions::sharpSlotColor());
        m_infoSourceImageView->setPalette(palette);
    }
    m_infoStackView->addArrangedSubview(m_infoSourceImageView);
    m_infoPromptTitle = infoPanelLabel(m_infoStackView, QStringLiteral("infoPromptTitleTextField"), false);
    m_infoPromptTitle->setText(tr("Prompt:"));
    m_infoStackView->addArrangedSubview(m_infoPromptTitle);
    m_infoPromptField = infoPanelTextField(m_infoStackView, QStringLiteral("infoPromptTextField"));
    m_infoStackView->addArrangedSubview(m_infoPromptField);
    m_infoNegativePromptTitle =
        infoPanelLabel(m_infoStackView, QStringLiteral("infoNegativePromptTitleTextField"), false);
    m_infoNegativePromptTitle->setText(tr("Negative Prompt:"));
    m_infoStackView->addArrangedSubview(m_infoNegativePromptTitle);
    m_infoNegativePromptField = infoPanelTextField(m_infoStackView, QStringLiteral("infoNegativePromptTextField"));
    m_infoStackView->addArrangedSubview(m_infoNegativePromptField);
    m_infoImageUseField = infoPanelLabel(m_infoStackView, QStringLiteral("infoImageUseTextField"), true);
    m_infoStackView->addArrangedSubview(m_infoImageUseField);
    // The rows of the second and third parameter and of the effect amount,
    // each a title and its value.
    const auto parameterRow = [this](const QString& name, const QString& title, QLabel** value) {
        auto* rowView = new QWidget(m_infoStackView);
        rowView->setObjectName(name);
        auto* layout = new QHBoxLayout(rowView);
        layout->setContentsMargins(0, 0, 0, 0);
        // The child names are built from the row's name: infoParam2Row gets infoParam2RowTitle and
        // infoParam2RowValue.
        QLabel* titleField = infoPanelLabel(rowView, name + QStringLiteral("Title"), false);
        titleField->setText(title);
        *value = infoPanelLabel(rowView, name + QStringLiteral("Value"), false);
        layout->addWidget(titleField);
        // The stretch pushes the value to the right edge, so the values of the rows line up below
        // each other.
        layout->addStretch(1);
        layout->addWidget(*value);
        m_infoStackView->addArrangedSubview(rowView);
        return rowView;
    };
    m_infoParam2Row = parameterRow(QStringLiteral("infoParam2Row"), tr("Keep Original Shape:"), &m_infoParam2Field);
    m_infoParam3Row =
        parameterRow(QStringLiteral("infoParam3Row"), tr("Use Source Design Style:"), &m_infoParam3Field);
    QLabel* amountValue = nullptr;
    m_infoEffectAmountRow = parameterRow(QStringLiteral("infoEffectAmountRow"), tr("Effect Amount:"), &amountValue);
    m_infoEffectAmountRow->hide();
    m_infoStyleField = infoPanelLabel(m_infoStackView, QStringLiteral("infoStyleTextField"), true);
    m_infoStackView->addArrangedSubview(m_infoStyleField);
    m_infoSettingsField = infoPanelLabel(m_infoStackView, QStringLiteral("infoSettingsTextField"), true);
    m_infoStackView->addArrangedSubview(m_infoSettingsField);
    auto* apply = new QPushButton(tr("Apply"), m_infoStackView);
    apply->setObjectName(QStringLiteral("applyInfoParametersButton"));
    apply->setToolTip(tr("Use these parameters for the next generation"));
    connect(apply, &QPushButton::clicked, this, [this] { applyInfoParametersButton(); });
    m_infoStackView->addArrangedSubview(apply);
    // The stack was created without a parent; from here the scroll area owns it.
    m_infoScrollView->setWidget(m_infoStackView);
    // Set once the stack is filled, so adding the rows does not yet call back into
    // stackViewDidChangeFrame().
    m_infoStackView->setViewHierarchyDelegate(this);

    connect(m_infoButton, &QToolButton::clicked, this, [this] { toggleInfoView(); });
    connect(m_imageView, &GXWizardImageView::willBecomeFirstResponder, this,
            [this](bool becomes) { imageViewWillBecomeFirstResponder(becomes); });

    // The annotation panel and the help button that asks for its note.
    m_aiAnnotationPanel = new GXAIWizardAnnotationPanel(this);
    m_aiAnnotationPanel->hide();
    // The panel only reports the tag of the pressed button. What a tag means depends on the note
    // being shown and is worked out in aiAnnotationHelpButton().
    connect(m_aiAnnotationPanel, &GXAIWizardAnnotationPanel::taggedButtonPressed, this,
            [this](int tag) { aiAnnotationHelpButton(tag); });
    connect(m_aiAnnotationPanel, &GXAIWizardAnnotationPanel::performCloseRequested, this,
            [this] { aiAnnotationPerformCloseButton(); });
    // aiAnnotationPanelButton() opens the page through this member and takes a false result as a
    // page that could not be opened.
    m_helpUrlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_wizardHelpButton = new QToolButton(this);
    m_wizardHelpButton->setObjectName(QStringLiteral("helpButton"));
    m_wizardHelpButton->setText(QStringLiteral("?"));
    m_wizardHelpButton->setToolTip(tr("About the AI Wizard"));
    connect(m_wizardHelpButton, &QToolButton::clicked, this, [this] { showAiAnnotationPanel(true); });
    // Without a row the button still exists as a child of the window, but no layout places it.
    if (row)
        row->addWidget(m_wizardHelpButton);

    // Comes last, since the watcher's callbacks use the widgets built above. From now on moves and
    // resizes of the wizard reach windowDidMoveForPanels() and windowDidResizeForPanels().
    installEventFilter(new GXAIWizardPanelsWindowWatcher(this));
}

// ---- Appearance -------------------------------------------------------------------------------

void GXAIWizardWindow::reflectEffectiveAppearance()
{
    const bool dark = GXEnvironment::isDarkAppearance();
    const QColor slot = ColorAdditions::sharpSlotColor();
    for (GXBackgroundView* frame : {m_promptBackgroundView, m_negativeBackgroundView})
        if (frame)
            frame->setBackgroundColor(slot);
    // Skips a widget that was not built, so the calls below need no tests of their own, and
    // changes a single role of the palette.
    const auto paint = [](QWidget* widget, QPalette::ColorRole role, const QColor& color) {
        if (!widget)
            return;
        QPalette palette = widget->palette();
        palette.setColor(role, color);
        widget->setPalette(palette);
    };
    paint(m_promptView, QPalette::Base, slot);
    paint(m_negativePromptView, QPalette::Base, slot);
    updatePromptTextView();
    paint(m_infoPromptField, QPalette::Window, ColorAdditions::sharpBackgroundViewColor());
    paint(m_infoNegativePromptField, QPalette::Window, ColorAdditions::sharpBackgroundViewColor());
    paint(m_infoSourceImageView, QPalette::Window, slot);
    paint(m_wizardHelpButton, QPalette::ButtonText, QColor::fromRgbF(dark ? 0.8f : 0.39f, dark ? 0.8f : 0.39f,
                                                                     dark ? 0.8f : 0.39f));
    // The in-house status line keeps its white over the dark plate.
    paint(m_docSizeTextField, QPalette::WindowText, QColor::fromRgbF(0.79f, 0.79f, 0.79f));
    m_aiAnnotationPanel->reflectAppearance(dark);
}

// ---- Info view --------------------------------------------------------------------------------

bool GXAIWizardWindow::isInfoViewShown() const
{
    return m_infoView && m_infoView->parentWidget() == m_previewContainer;
}

// Closing only hides the view and gives it back to its holder. Opening first looks for a usable
// entry and does nothing without one, so a call never leaves an empty panel on the result.
void GXAIWizardWindow::toggleInfoView()
{
    if (isInfoViewShown()) {
        m_infoView->hide();
        m_infoView->setParent(m_infoViewHolder);
        return;
    }
    const QVariantMap entry = infoPanelHistoryEntry();
    if (entry.isEmpty())
        return;
    // The values have to be restored before the next call, which reads m_infoValues to fill the
    // labels and to choose the hidden rows.
    restoreInfoParameters(entry.value(GX3Document::key_params).toMap());
    updateInfoViewWithSourceImage(m_origDoc ? m_origDoc->aiHistorySourcePicture(entry)
                                            : entry.value(GX3Document::key_srcImage).value<QImage>());
    // Reparenting makes the view count as shown, which the fit at the end requires, and it also
    // hides the widget, as Qt does with every new parent; hence the show() below.
    m_infoView->setParent(m_previewContainer);
    placeInfoViewAt(QPointF(20, 20));
    m_infoView->show();
    // Over the picture and the controls that float over it; a click on the
    // picture or a resize takes it away.
    m_infoView->raise();
    // Last, because fitting returns at once unless the view sits in the preview container, and
    // because it reuses the origin stored by placeInfoViewAt().
    fitInfoViewToStack();
}

// An empty map is the single answer for "nothing to show": an index outside the history, or an
// entry that is still running. The callers test isEmpty() and need no range check.
QVariantMap GXAIWizardWindow::infoPanelHistoryEntry() const
{
    // generateHistoryArray() is not a const method, so constness is cast away just to ask for its
    // size.
    const qint64 count = const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().size();
    if (m_historyIndex < 0 || m_historyIndex >= count)
        return {};
    const QVariantMap entry = historyItemAtIndex(m_historyIndex);
    // The running request's placeholder tells nothing yet.
    return entry.contains(kInProgress) ? QVariantMap() : entry;
}

// Refills the open view in place, without the reparenting of toggleInfoView(). If the entry now
// has nothing to tell, the toggle can only close the view, as it is known to be shown here.
void GXAIWizardWindow::refreshInfoViewForHistoryEntry()
{
    if (!isInfoViewShown())
        return;
    const QVariantMap entry = infoPanelHistoryEntry();
    if (entry.isEmpty()) {
        toggleInfoView();
        return;
    }
    restoreInfoParameters(entry.value(GX3Document::key_params).toMap());
    updateInfoViewWithSourceImage(m_origDoc ? m_origDoc->aiHistorySourcePicture(entry)
                                            : entry.value(GX3Document::key_srcImage).value<QImage>());
    placeInfoViewAt(QPointF(20, 20));
    fitInfoViewToStack();
}

// The origin is the view's lower-left corner with y growing upwards. In a container 600 high, a
// view 300 high at (20, 20) gets its top at 600 - 20 - 300 = 280. The origin is remembered as
// asked for, before the limit at the top, so a later change of height starts from the same corner.
void GXAIWizardWindow::placeInfoViewAt(const QPointF& origin)
{
    m_infoViewOrigin = origin;
    const QRectF frame(origin, QSizeF(m_infoView->size()));
    QPoint topLeft = FlippedCoordinates::toPainter(frame, m_previewContainer->height()).topLeft().toPoint();
    // A view as tall as the room allows keeps its title in sight.
    topLeft.setY(std::max(0, topLeft.y()));
    m_infoView->move(topLeft);
}

void GXAIWizardWindow::fitInfoViewToStack()
{
    // The stack takes the height of what it shows; its frame change fits
    // the info view around it.
    const int width = m_infoView->width() - 32 - kInfoPanelScrollerRoom;
    // The width is set before the fitting size is asked for, because the height of wrapped text
    // depends on it.
    m_infoStackView->resize(width, m_infoStackView->height());
    // A changed frame may already fit the info view through stackViewDidChangeFrame(). The call
    // that follows covers an unchanged frame too and, in the in-house window, puts the fixed size
    // in place of the stack's.
    m_infoStackView->setFrame(QRect(QPoint(0, 0), m_infoStackView->fittingFrame().size()));
    // The in-house window keeps a fixed height for the info view, taller
    // when there is a negative prompt; its content scrolls inside.
    if (isMasterWizardWindow())
        fitInfoViewFrameWithSize(GXAIWizardLayout::masterInfoViewFittingSize(!m_infoNegativePromptField->isHidden()));
    else
        fitInfoViewFrameWithSize(QSizeF(m_infoStackView->size()));
}

// Changes the values only; the info labels follow with updateInfoViewWithSourceImage(), which has
// to be called after this.
void GXAIWizardWindow::restoreInfoParameters(const QVariantMap& params)
{
    m_infoValues.restore(params);
    updatePromptTextView();
}

// Shows m_infoValues as they stand, so restoreInfoParameters() must have run for the same entry.
// Fields without content are hidden, not just emptied, which lets the fit that follows leave them
// out of the height.
void GXAIWizardWindow::updateInfoViewWithSourceImage(const QImage& image)
{
    const GXAIWizardInfoValues& info = m_infoValues;
    m_infoTabView->setCurrentWidget(m_infoTabView->findChild<QWidget*>(QStringLiteral("INFO")));
    if (image.isNull()) {
        m_infoSourceImageView->clear();
        m_infoSourceImageView->hide();
    } else {
        const int width = m_infoView->width() - 32 - kInfoPanelScrollerRoom;
        // With a width of 256 the room is 256 x 166. A 1024 x 512 picture is scaled to 256 x 128
        // and centred in it, a square one to 166 x 166; smaller pictures are enlarged the same
        // way.
        const QSize room(width, std::min(166, width));
        m_infoSourceImageView->setPixmap(
            QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The height is that of the room, not of the scaled picture, so the rows below keep their
        // place whatever the picture's proportions.
        m_infoSourceImageView->setFixedHeight(room.height());
        m_infoSourceImageView->show();
    }
    m_infoPromptTitle->setHidden(info.aiInfoPrompt.isEmpty());
    m_infoPromptField->setHidden(info.aiInfoPrompt.isEmpty());
    m_infoPromptField->setText(info.aiInfoPrompt);
    m_infoNegativePromptTitle->setHidden(info.aiInfoNegativePrompt.isEmpty());
    m_infoNegativePromptField->setHidden(info.aiInfoNegativePrompt.isEmpty());
    m_infoNegativePromptField->setText(info.aiInfoNegativePrompt);
    m_infoImageUseField->setHidden(!info.aiInfoImageAsInputCheck);
    m_infoImageUseField->setText(info.imageUseLine());
    // The amount is told only when its switch is on. The text is set either way, so a row that
    // appears for a later entry never carries an old number.
    m_infoParam2Row->setHidden(!info.aiInfoUseKeepOriginalShape);
    m_infoParam2Field->setText(QString::asprintf("%.2f", info.aiInfoParam2));
    m_infoParam3Row->setHidden(!info.aiInfoUseSourceDesignStyle);
    m_infoParam3Field->setText(QString::asprintf("%.2f", info.aiInfoParam3));
    m_infoEffectAmountRow->hide();
    m_infoStyleField->setText(info.styleLine());
    // Steps and guidance are always listed; sampler, scheduler and seed only when the entry names
    // them. Joining the list afterwards avoids blank lines for those left out.
    QStringList settings;
    if (!info.aiInfoSamplerName.isEmpty())
        settings << QStringLiteral("%1: %2").arg(tr("Sampler"), info.aiInfoSamplerName);
    if (!info.aiInfoSchedulerName.isEmpty())
        settings << QStringLiteral("%1: %2").arg(tr("Scheduler"), info.aiInfoSchedulerName);
    // The step count is a number, so it takes an arg() call of its own; the form with several
    // arguments takes strings only.
    settings << QStringLiteral("%1: %2").arg(tr("Steps")).arg(info.aiInfoSamplingSteps);
    settings << QStringLiteral("%1: %2").arg(tr("Guidance"), QString::asprintf("%.2f", info.aiInfoParam1));
    if (!info.aiInfoSeed.isEmpty())
        settings << QStringLiteral("%1: %2").arg(tr("Seed"), info.aiInfoSeed);
    m_infoSettingsField->setText(settings.join(QLatin1Char('\n')));
}

// Works from the entry's stored map and not from m_infoValues, so parameters the info view does
// not list are handed over too. Nothing happens without a document, without a usable entry, or for
// an entry that holds no parameters.
void GXAIWizardWindow::applyInfoParametersButton()
{
    const QVariantMap entry = infoPanelHistoryEntry();
    if (entry.isEmpty() || !entry.contains(GX3Document::key_params))
        return;
    // The document keeps separate sets: number 2 belongs to the in-house window, number 1 to the
    // other. Mixing them up would overwrite the parameters of the wrong wizard.
    GXAIPropertyStorage* set = m_origDoc ? m_origDoc->aiProperties(isMasterWizardWindow() ? 2 : 1) : nullptr;
    if (!set)
        return;
    // Read as current, assigned without undo.
    set->deserialize(entry.value(GX3Document::key_params).toMap(), double(std::numeric_limits<float>::max()));
    // Runs after the set is filled, as the wizard is brought up to date from the stored
    // parameters.
    restoreParameters();
}

// Takes over a height only; the width of the given size is ignored. The guard also catches frame
// changes the stack reports while the view is still in its holder, where the container's height
// would mean nothing.
void GXAIWizardWindow::fitInfoViewFrameWithSize(const QSizeF& size)
{
    if (!isInfoViewShown())
        return;
    const double superHeight = m_previewContainer->height();
    // The layout weighs the content's height against the container's. A result below zero,
    // possible in a very small container, is raised to 0 before it becomes a widget size.
    const double height = std::max(0.0, GXAIWizardLayout::fittedInfoViewHeight(size.height(), superHeight));
    m_infoView->resize(m_infoView->width(), int(std::lround(height)));
    // The origin is the view's lower-left corner: it stays while the height changes.
    placeInfoViewAt(m_infoViewOrigin);
    // Computed after the resize, since the tab's frame is derived from the view's new width and
    // height and then turned from y-up to painter coordinates.
    const QRectF tab = GXAIWizardLayout::infoTabViewFrame(m_infoView->width(), m_infoView->height());
    m_infoTabView->setGeometry(FlippedCoordinates::toPainter(tab, m_infoView->height()).toRect());
    // Each fit starts at the top again, so a new entry is not shown scrolled to where the last one
    // was left.
    m_infoScrollView->verticalScrollBar()->setValue(0);
    m_infoScrollView->horizontalScrollBar()->setValue(0);
}

void GXAIWizardWindow::stackViewDidChangeFrame(GXStackView* stackView)
{
    if (stackView)
        fitInfoViewFrameWithSize(QSizeF(stackView->size()));
}

// Acts only when the picture gains the focus. The test for a shown view makes the toggle a plain
// close; without it a click on the picture would open the panel.
void GXAIWizardWindow::imageViewWillBecomeFirstResponder(bool becomes)
{
    if (becomes && isInfoViewShown())
        toggleInfoView();
}

// The view's place and height were worked out for the old container size, so it is closed instead
// of being fitted again.
void GXAIWizardWindow::windowDidResizeForPanels()
{
    if (isInfoViewShown())
        toggleInfoView();
}

// The annotation panel stands at a screen position and does not follow the wizard by itself. The
// info view is a child widget and needs nothing here.
void GXAIWizardWindow::windowDidMoveForPanels()
{
    if (m_aiAnnotationPanel && m_aiAnnotationPanel->isVisible()) {
        layoutAiAnnotationPanelWithRecentStateKey(m_aiAnnotationPanel->recentStateKey());
        m_aiAnnotationPanel->raise();
    }
}

// For use after the floating controls have been placed: the info view moves to 55 from the left
// and 65 from the bottom, and the annotation panel is laid out again.
void GXAIWizardWindow::layoutPanelsForControls()
{
    if (isInfoViewShown()) {
        placeInfoViewAt(QPointF(55, 65));
        // The controls were raised as they were placed; the view stays over them.
        m_infoView->raise();
    }
    windowDidMoveForPanels();
}

// ---- Annotation panel -------------------------------------------------------------------------

void GXAIWizardWindow::showAiAnnotationPanel(bool show)
{
    if (!show) {
        if (m_aiAnnotationPanel)
            m_aiAnnotationPanel->hide();
        return;
    }
    m_aiAnnotationPanel->setAboutNote(
        GXWorkspace::userDefaults().boolForKey(GXAIWizardAnnotationPanel::DontShowAiAnnotationPanel));
    presentAiAnnotationPanel();
}

// The key does more than name the note: it chooses the panel's place, the setting its check box is
// stored under and how its buttons are read. Errors pass an empty key.
void GXAIWizardWindow::showAiAnnotationPanel(bool show, const QString& title, const QString& message,
                                             const QString& recentStateKey)
{
    if (!show) {
        showAiAnnotationPanel(false);
        return;
    }
    m_aiAnnotationPanel->setMessage(title, message, recentStateKey);
    // A duration of 0 keeps the alert going until the window becomes active; for a window that is
    // active already it does nothing.
    QApplication::alert(this, 0);
    presentAiAnnotationPanel();
}

// Expects the note's text and key to be set, since the position is taken from the key. The wizard
// is raised first and the panel after it; the other way round the wizard would cover the panel. A
// hidden wizard is not brought forward.
void GXAIWizardWindow::presentAiAnnotationPanel()
{
    m_aiAnnotationPanel->reflectAppearance(GXEnvironment::isDarkAppearance());
    layoutAiAnnotationPanelWithRecentStateKey(m_aiAnnotationPanel->recentStateKey());
    if (isVisible()) {
        raise();
        activateWindow();
    }
    m_aiAnnotationPanel->show();
    m_aiAnnotationPanel->raise();
}

// The key given here is what makes aiAnnotationHelpButton() treat the buttons as answers to this
// question instead of as a plain dismissal.
void GXAIWizardWindow::showGenerationInProgressAnnotationPanel()
{
    showAiAnnotationPanel(true, QStringLiteral("Generation Process"),
                          tr("Closing the AI Wizard will terminate AI generation process."),
                          GXAIWizardAnnotationPanel::RecentDontShowCancelGenerateState);
}

// Called for each move of the window as well as before showing, so it has to be cheap and do
// nothing while either widget is missing.
void GXAIWizardWindow::layoutAiAnnotationPanelWithRecentStateKey(const QString& recentStateKey)
{
    if (!m_aiAnnotationPanel || !m_previewContainer)
        return;
    const QSizeF container(m_previewContainer->size());
    const QSizeF panel(m_aiAnnotationPanel->size());
    // The corner in the container, y up, then its top-left for the screen.
    const QPointF corner = GXAIWizardLayout::annotationPanelOrigin(container, panel, recentStateKey);
    const QRectF frame = FlippedCoordinates::toPainter(QRectF(corner, panel), container.height());
    m_aiAnnotationPanel->move(m_previewContainer->mapToGlobal(frame.topLeft().toPoint()));
}

// Without a panel the key is empty, the same as for an error, so nothing is stored in either case.
QString GXAIWizardWindow::aiAnnotationKey() const
{
    return m_aiAnnotationPanel ? m_aiAnnotationPanel->recentStateKey() : QString();
}

// Has to run while the note is still the current one, because both the setting's name and the
// box's state are read from the panel.
void GXAIWizardWindow::storeAnnotationDontShowState()
{
    // Errors carry no key and store nothing: their box is hidden, and its
    // state would overwrite the about note's choice.
    const QString key = aiAnnotationKey();
    if (key.isEmpty())
        return;
    GXWorkspace::userDefaults().setBool(m_aiAnnotationPanel->dontShowButton()->isChecked(), key);
}

// Tag 0 opens the help page and leaves the panel up. Any other tag stores the check box first and
// then ends the note: as an answer to the running-generation question, by closing the wizard for
// tag 2, or by just hiding the panel.
void GXAIWizardWindow::aiAnnotationHelpButton(int tag)
{
    if (tag == 0) {
        aiAnnotationPanelButton();
        return;
    }
    // Read before the panel is hidden, as the branches below still need to know which note was
    // answered.
    const QString key = aiAnnotationKey();
    storeAnnotationDontShowState();
    if (key == GXAIWizardAnnotationPanel::RecentDontShowCancelGenerateState && (tag == 1 || tag == 2)) {
        // Answered once the panel is gone, so that closing windows never
        // runs inside the panel's own event.
        const bool closeWizard = tag == 2;
        showAiAnnotationPanel(false);
        // The wizard is the timer's context object, so the call is dropped if the wizard is
        // deleted before it runs. Tag 2 arrives as true, closing the wizard, and tag 1 as false.
        QTimer::singleShot(0, this, [this, closeWizard] { generationQuestionAnswered(closeWizard); });
        return;
    }
    if (tag == 2) {
        // The request is ended before the window goes. close() itself waits for the event loop, so
        // the button's handler has returned by then.
        closeAIRequest();
        showAiAnnotationPanel(false);
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // Dismissing the missing-prompt note is also remembered in the document, apart from the user
    // default stored above.
    if (key == GXAIWizardAnnotationPanel::DontShowEmptyPromptError && m_origDoc)
        m_origDoc->setAiDontShowEmptyPromptError(true);
    showAiAnnotationPanel(false);
}

// A page missing from the resources gives an empty URL, which the caller tests before trying to
// open anything.
QUrl GXAIWizardWindow::aiWizardHelpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(QStringLiteral("Help/ai_wizard_ui.html"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// The two failures are told apart: a missing page is only logged, while a page that could not be
// opened is also reported to the user with its URL. An opener that was not set counts as the
// second case.
void GXAIWizardWindow::aiAnnotationPanelButton()
{
    const QUrl url = aiWizardHelpPageUrl();
    if (url.isEmpty()) {
        qCWarning(lcAIWizard) << "The help page is missing from the resources: Help/ai_wizard_ui.html";
        return;
    }
    if (!m_helpUrlOpener || !m_helpUrlOpener(url)) {
        qCWarning(lcAIWizard) << "Could not open the help page" << url.toString();
        WindowAdditions::tellHelpPageNotShown(this, url);
    }
}

// Closing the panel stores the check box but gives no answer: the generation question is left
// unanswered and the wizard stays open.
void GXAIWizardWindow::aiAnnotationPerformCloseButton()
{
    storeAnnotationDontShowState();
    showAiAnnotationPanel(false);
}

// The key is compared so that typing leaves errors and the other notes in place; only a visible
// missing-prompt note is taken away.
void GXAIWizardWindow::promptTextDidChange()
{
    // Typing a prompt answers the missing-prompt note for this document.
    if (!m_aiAnnotationPanel || !m_aiAnnotationPanel->isVisible() ||
        aiAnnotationKey() != GXAIWizardAnnotationPanel::DontShowEmptyPromptError)
        return;
    showAiAnnotationPanel(false);
    if (m_origDoc)
        m_origDoc->setAiDontShowEmptyPromptError(true);
}

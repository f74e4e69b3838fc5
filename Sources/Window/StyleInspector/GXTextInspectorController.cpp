/*
 * Shows a text layer's text with its alignment, kerning and line spacing, and turns edits into
 * notifications or window commands. Text loaded from a layer replaces the view's document while
 * m_loading is set, so only the user's own changes reach textDidChange and are announced. Controls
 * act through the window controller when there is one; without it changeAttributes rewrites the
 * runs in the view itself and announces the result. Layer text, caret moves and the controls all
 * end in the same show methods, which keep each field and its stepper on one value.
 */
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextConversion.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Fonts/GXFontPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The alignment cells by position: their tags are the stored alignment
// codes (0 left, 1 right, 2 centre).
struct AlignCell
{
    // Also the button's id in the group, so a click delivers this number straight to alignChange.
    int tag;
    const char* toolTip;
};
// The array order is the order on screen, left to right; the tags therefore run 0, 2, 1 and must
// not be taken from the index.
constexpr AlignCell kAlignCells[] = {
    {0, "Align Left"},
    {2, "Align Center"},
    {1, "Align Right"},
};

// A cell's picture: lines of text set as the alignment sets them.
QIcon alignmentIcon(qint64 code, const QColor& color)
{
    // The same 16 by 14 size is set as icon size on the cells; change both together or the picture
    // is scaled.
    QPixmap picture(16, 14);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const int lengths[] = {16, 10, 16, 8};
    for (int line = 0; line < 4; ++line) {
        const int length = lengths[line];
        // A bar of length 10 starts at 0 for code 0, at 6 for code 1 and at 3 for the centred one,
        // since (16 - 10) / 2 is 3.
        const int x = code == 0 ? 0 : code == 1 ? 16 - length : (16 - length) / 2;
        painter.fillRect(x, 1 + line * 4, length, 2, color);
    }
    return QIcon(picture);
}

// The field shows a number without trailing zeros.
QString numberText(double value)
{
    // Six significant digits also hide single-precision noise: a kerning of 0.1 kept as a float
    // comes back as 0.100000001 and still shows as "0.1".
    return QString::number(value, 'g', 6);
}

double kerningOf(const QVariantMap& attributes)
{
    // A run without the attribute gives an invalid variant, which reads as 0, so it counts as
    // equal to a run whose kerning is set to 0.
    return attributes.value(GXTextConversion::kernAttributeName).toDouble();
}

// A multiple of 0, or none, is single spacing.
double lineHeightMultipleOf(const QVariantMap& attributes)
{
    const double multiple = attributes.value(GXTextConversion::lineHeightMultipleAttributeName).toDouble();
    return multiple > 0.0 ? multiple : 1.0;
}

} // namespace

// ---- Convertors -------------------------------------------------------------------------

GXKerningConvertor::GXKerningConvertor(QLineEdit* field)
    : m_field(field)
{
}

GXLinespacingConvertor::GXLinespacingConvertor(QLineEdit* field)
    : m_field(field)
{
}

QVariantMap GXKerningConvertor::withKerning(QVariantMap attributes, double kerning)
{
    // The map came in by value, so the insert changes a copy and the caller's run keeps its
    // attributes.
    attributes.insert(GXTextConversion::kernAttributeName, QVariant::fromValue(float(kerning)));
    return attributes;
}

QVariantMap GXKerningConvertor::convertAttributes(const QVariantMap& attributes) const
{
    // The field is read at the moment of conversion, so the wanted value must stand in it before
    // any run is converted; kerningChange sees to that with showKerning. Text that is no number
    // converts to 0.
    return withKerning(attributes, m_field ? m_field->text().toDouble() : 0.0);
}

QVariantMap GXLinespacingConvertor::withLineHeightMultiple(QVariantMap attributes, double multiple)
{
    // An alignment the run already has is left alone; only a run with none gets the left one.
    if (!attributes.contains(GXEnvironment::paragraphStyleAttributeName))
        attributes.insert(GXEnvironment::paragraphStyleAttributeName, QVariant::fromValue(Qt::Alignment(Qt::AlignLeft)));
    attributes.insert(GXTextConversion::lineHeightMultipleAttributeName, multiple);
    return attributes;
}

QVariantMap GXLinespacingConvertor::convertAttributes(const QVariantMap& attributes) const
{
    // The 1.0 applies only when the field no longer exists. Text that is no number gives 0, which
    // lineHeightMultipleOf later reads as single spacing.
    return withLineHeightMultiple(attributes, m_field ? m_field->text().toDouble() : 1.0);
}

// ---- Set-up -----------------------------------------------------------------------------

GXTextInspectorController::GXTextInspectorController(QWidget* parent)
    : QWidget(parent)
    , m_kerningConvertor(nullptr)
    , m_linespacingConvertor(nullptr)
{
    resize(GXWindowController::rightPanelWidth, 220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    // Lines do not wrap: the view scrolls over text wider than itself.
    m_textView = new GXTextView(this);
    m_textView->setLineWrapMode(QTextEdit::NoWrap);
    m_textView->setAcceptRichText(false);
    // Text changes are undone through the layers' own operations.
    m_textView->setUndoRedoEnabled(false);
    m_textView->setDelegate(this);
    // eventFilter depends on this to see the view's focus and shortcut events before the view
    // does.
    m_textView->installEventFilter(this);
    m_textView->setMinimumHeight(90);
    layout->addWidget(m_textView, 1);

    auto* controls = new QGridLayout;
    layout->addLayout(controls);
    auto* alignRow = new QHBoxLayout;
    m_alignMatrix = new QButtonGroup(this);
    // Exclusive, so checking the cell for the current alignment unchecks the previous one without
    // further code.
    m_alignMatrix->setExclusive(true);
    for (const AlignCell& cell : kAlignCells) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 14));
        button->setToolTip(StringAdditions::localizedString(QString::fromLatin1(cell.toolTip)));
        m_alignMatrix->addButton(button, cell.tag);
        alignRow->addWidget(button);
    }
    alignRow->addStretch(1);
    controls->addWidget(new QLabel(tr("Alignment"), this), 0, 0);
    controls->addLayout(alignRow, 0, 1, 1, 2);

    // Text set from code leaves a line edit unmodified, so a fresh field does not count as edited.
    // The validator belongs to its field and goes with it.
    auto makeField = [this](double value) {
        auto* field = new QLineEdit(numberText(value), this);
        field->setValidator(new QDoubleValidator(field));
        field->setFixedWidth(64);
        return field;
    };
    m_kerningField = makeField(0.0);
    m_kerningStepper = new GXStepper(this);
    m_kerningStepper->setMinValue(-100.0);
    m_kerningStepper->setMaxValue(100.0);
    m_kerningStepper->setIncrement(0.1);
    m_kerningStepper->setDoubleValue(0.0);
    controls->addWidget(new QLabel(tr("Kerning"), this), 1, 0);
    controls->addWidget(m_kerningField, 1, 1);
    controls->addWidget(m_kerningStepper, 1, 2);

    m_linespacingField = makeField(1.0);
    m_linespacingStepper = new GXStepper(this);
    m_linespacingStepper->setMinValue(0.1);
    m_linespacingStepper->setMaxValue(10.0);
    m_linespacingStepper->setIncrement(0.1);
    m_linespacingStepper->setDoubleValue(1.0);
    controls->addWidget(new QLabel(tr("Line Spacing"), this), 2, 0);
    controls->addWidget(m_linespacingField, 2, 1);
    controls->addWidget(m_linespacingStepper, 2, 2);

    m_fontsButton = new QPushButton(StringAdditions::localizedString(QStringLiteral("Font")), this);
    m_fontsButton->setMinimumWidth(m_fontsButton->fontMetrics().horizontalAdvance(m_fontsButton->text()) + 24);
    controls->addWidget(m_fontsButton, 3, 1, 1, 2, Qt::AlignLeft);

    // A width of 0 is false here, so other languages keep the column width the layout works out.
    if (const int width = titleColumnWidthForLanguage(GXEnvironment::languageCode()))
        controls->setColumnMinimumWidth(0, width);

    // The convertors were built on null because the fields did not exist yet; from here on they
    // read the real ones.
    m_kerningConvertor = GXKerningConvertor(m_kerningField);
    m_linespacingConvertor = GXLinespacingConvertor(m_linespacingField);
    // Has to follow the creation of the text view and the cells, as it writes to both.
    reflectEffectiveAppearance();

    // The signals are connected last, so that filling in the starting values above announces
    // nothing.
    connect(m_textView, &QTextEdit::textChanged, this, &GXTextInspectorController::textDidChange);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &GXTextInspectorController::textViewDidChangeSelection);
    // Neither signal covers both cases: a caret moving without a selection reports only its
    // position, and a selection can change while the position stays. One user action may thus
    // refresh the fields twice, which only shows the same values again.
    connect(m_textView, &QTextEdit::selectionChanged, this, &GXTextInspectorController::textViewDidChangeSelection);
    connect(m_alignMatrix, &QButtonGroup::idClicked, this, &GXTextInspectorController::alignChange);
    // A field acts on a value the user entered, not on leaving it untouched.
    connect(m_kerningField, &QLineEdit::editingFinished, this, [this] {
        if (!m_kerningField->isModified())
            return;
        // Cleared before acting, because Return and the later loss of focus each finish the
        // editing; the second finds the field unmodified and the value is not applied again.
        // kerningChange may return early on an empty text, so its own field update can't be relied
        // on for this.
        m_kerningField->setModified(false);
        kerningChange(m_kerningField->text().toDouble(), false);
    });
    // The true makes kerningChange hand the keyboard back to the text after a step; a typed value
    // leaves the focus where it is.
    connect(m_kerningStepper, &GXStepper::action, this,
            [this] { kerningChange(m_kerningStepper->doubleValue(), true); });
    connect(m_linespacingField, &QLineEdit::editingFinished, this, [this] {
        if (!m_linespacingField->isModified())
            return;
        m_linespacingField->setModified(false);
        linespacingChange(m_linespacingField->text().toDouble());
    });
    connect(m_linespacingStepper, &GXStepper::action, this,
            [this] { linespacingChange(m_linespacingStepper->doubleValue()); });
    connect(m_fontsButton, &QPushButton::clicked, this, &GXTextInspectorController::fontButton);
}

int GXTextInspectorController::titleColumnWidthForLanguage(const QString& languageCode)
{
    if (languageCode == QLatin1String("de"))
        return 92;
    if (languageCode == QLatin1String("es"))
        return 110;
    return 0;
}

GXTextInspectorController::~GXTextInspectorController()
{
    // The observers' callbacks capture this object, so they must be gone before it is.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void GXTextInspectorController::setWindowController(GXWindowController* windowController)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Dropping the old observers first lets this be called again for a new window or document
    // without each notification arriving twice. A null window therefore just detaches the
    // inspector.
    center.removeObservers(this);
    m_windowController = windowController;
    if (!windowController)
        return;
    center.addObserver(GXLayersController::GXSelectionDidChange, windowController->editView(), this,
                       [this](const Notification&) { selectionDidChange(); });
    if (GX3Document* document = windowController->document()) {
        center.addObserver(GX3Document::GXShouldValidateText, document, this, [this](const Notification& notification) {
            const QVariant update = notification.userInfo.value(QStringLiteral("isUpdateText"));
            // A notification without "isUpdateText" counts as true and reloads the text; only an
            // explicit false limits the update to the alignment.
            updateControls(!update.isValid() || update.toBool());
        });
    }
}

void GXTextInspectorController::reflectEffectiveAppearance()
{
    // The text shows in the theme's text colour through the palette; no
    // colour is written into the text itself.
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, ColorAdditions::sharpBackgroundViewColor());
    palette.setColor(QPalette::Text, ColorAdditions::sharpTextColor());
    m_textView->setPalette(palette);
    // The icons are painted pixels, not palette colours, so a theme change has to draw them again.
    for (QAbstractButton* cell : m_alignMatrix->buttons())
        cell->setIcon(alignmentIcon(m_alignMatrix->id(cell), ColorAdditions::sharpTextColor()));
}

// ---- Loading --------------------------------------------------------------------------

AttributedString GXTextInspectorController::attributedString() const
{
    // Built anew from the document on each call; the view's document is the only place the text is
    // kept, so nothing has to be synchronised.
    return GXTextConversion::attributedString(*m_textView->document());
}

std::pair<qsizetype, qsizetype> GXTextInspectorController::textSelectionRange() const
{
    const QTextCursor cursor = m_textView->textCursor();
    // Start and end are in text order however the user dragged, so the length is never negative;
    // which end the caret was on is not kept.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void GXTextInspectorController::setTextSelectionRange(qsizetype location, qsizetype length)
{
    QTextCursor cursor(m_textView->document());
    // The character count includes the closing paragraph separator, so the last valid position is
    // one less. For "abc" the count is 4 and the end 3: a range at 2 of length 5 becomes 2 to 3.
    // An empty document gives 0.
    const int end = m_textView->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(int(location), 0, end));
    cursor.setPosition(std::clamp(int(location + length), 0, end), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

void GXTextInspectorController::updateControls(bool updateText)
{
    if (m_windowController) {
        const GX3Layer* layer = m_windowController->editView()->selectedLayer();
        // No selected layer, or one whose source is not text, leaves source null; the view then
        // keeps its text and only the alignment cell is refreshed.
        const auto* source = layer ? qobject_cast<const GX3TextDataSource*>(layer->dataSource()) : nullptr;
        if (source && source->sourceType() == GX3SourceTypeText)
            setAttributedString(source->text(), !updateText);
    }
    // Checking a cell from code does not emit idClicked, so showing the alignment never runs
    // alignChange.
    if (QAbstractButton* cell = m_alignMatrix->button(int(textAlignment())))
        cell->setChecked(true);
}

void GXTextInspectorController::setAttributedString(const AttributedString& text, bool updateAttributesOnly)
{
    if (text.isEmpty())
        return;
    // Equal text is not written again: replacing the document would disturb the caret, for
    // instance when the layer sends back what was just typed here.
    if (!updateAttributesOnly && !(attributedString() == text)) {
        const auto [location, length] = textSelectionRange();
        // Without the flag, textDidChange would announce the layer's own text as an edit. The
        // selection is taken before the replacement and put back, clamped, after it.
        m_loading = true;
        GXTextConversion::setDocumentText(*m_textView->document(), text);
        setTextSelectionRange(location, length);
        m_loading = false;
        // The selection signals were ignored during loading, so the fields are brought up to date
        // once here.
        updateKernelLandspacingControls();
    }
    resizeToContent();
}

QSize GXTextInspectorController::getContSize() const
{
    const QSizeF used = m_textView->document()->size();
    const QSize visible = m_textView->viewport()->size();
    // The document's ideal width, rounded up plus one pixel, but at least the visible width: 120.3
    // gives 122, and in a viewport 200 wide the result is 200.
    const int width = m_textView->document()->isEmpty() ? 1 : int(std::ceil(m_textView->document()->idealWidth())) + 1;
    return QSize(std::max(width, visible.width()), std::max(int(std::ceil(used.height())), visible.height()));
}

void GXTextInspectorController::resizeToContent()
{
    m_textView->viewport()->update();
}

qint64 GXTextInspectorController::textAlignment() const
{
    // The first paragraph speaks for the whole text; later paragraphs with another alignment do
    // not show in the cells.
    return GXTextConversion::storedCodeForAlignment(m_textView->document()->begin().blockFormat().alignment());
}

void GXTextInspectorController::selectionDidChange()
{
    // Comes before the returns below, so the view and cells follow the selection even when there
    // is no font to pass on.
    updateControls(true);
    if (!m_windowController)
        return;
    const GX3Layer* layer = m_windowController->editView()->selectedLayer();
    const auto* source = layer ? qobject_cast<const GX3TextDataSource*>(layer->dataSource()) : nullptr;
    if (!source || source->text().isEmpty() || !FontManager::sharedFontManagerExists())
        return;
    // More than one layer may hold more than one font; one layer's text is
    // shown by its first font.
    const bool multiple = m_windowController->editView()->selectedLayersCount() > 1;
    FontManager* manager = FontManager::sharedFontManager();
    // Index 0 exists because an empty text has returned above.
    manager->setSelectedFont(source->text().fontAt(0), multiple);
    manager->setSelectedAttributes(source->text().attributesAt(0), multiple);
}

// ---- Typing -----------------------------------------------------------------------------

void GXTextInspectorController::textDidChange()
{
    // Callers that replace the document clear the flag first and then call this themselves, which
    // gives one announcement for the whole replacement.
    if (m_loading)
        return;
    resizeToContent();
    sendMessageAboutChanging();
}

bool GXTextInspectorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_textView)
        return QWidget::eventFilter(watched, event);
    // The keyboard leaving the text ends the run of typing that one undo
    // takes back.
    if (event->type() == QEvent::FocusOut && m_windowController)
        m_windowController->endTypingRun();
    // The view keeps no undo of its own: the Undo and Redo shortcuts go on
    // to the window, whose steps the typing made.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            // An accepted override would send the key to the view as ordinary typing. Ignoring it
            // and returning true keeps the view from accepting it, so the key stays a shortcut.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GXTextInspectorController::textViewDidChangeSelection()
{
    // Replacing the document moves the cursor as well, and reading the fields halfway through
    // would show passing values.
    if (!m_loading && !m_textView->document()->isEmpty())
        updateKernelLandspacingControls();
}

GXSourceElement GXTextInspectorController::selectedElement() const
{
    return GXSourceElement::elementWithAttributedString(attributedString());
}

void GXTextInspectorController::sendMessageAboutChanging()
{
    // The element's saved dictionary: the window rebuilds the element from it.
    QVariantMap info{{QStringLiteral("sourceElement"), selectedElement().saveData()}};
    // Receivers find this key only when a window is set, so they must allow for its absence.
    if (m_windowController)
        info.insert(QStringLiteral("windowController"), QVariant::fromValue<QObject*>(m_windowController.data()));
    NotificationCenter::defaultCenter().post(GXWindowController::GXSourceElementDidChanged, this, info);
}

void GXTextInspectorController::selectElement(const GXSourceElement& element)
{
    // Elements of other kinds carry another header and leave the text untouched.
    if (element.header() != header)
        return;
    const QVariant object = element.object();
    // The element may hold attributed text or something plain; the plain kind is taken as a string
    // without attributes.
    const AttributedString text = object.canConvert<AttributedString>() ? object.value<AttributedString>()
                                                                        : AttributedString(object.toString());
    if (!(text == attributedString())) {
        m_loading = true;
        GXTextConversion::setDocumentText(*m_textView->document(), text);
        m_loading = false;
        // Unlike setAttributedString, choosing an element counts as a change and is announced. The
        // flag has to be false by now, or the call would return at once.
        textDidChange();
    }
    updateKernelLandspacingControls();
}

void GXTextInspectorController::setEditingControlsEnabled(bool enabled)
{
    // Read-only rather than disabled, so the text can still be selected while editing is off.
    m_textView->setReadOnly(!enabled);
    for (QWidget* control : {static_cast<QWidget*>(m_kerningField), static_cast<QWidget*>(m_kerningStepper),
                             static_cast<QWidget*>(m_linespacingField), static_cast<QWidget*>(m_linespacingStepper),
                             static_cast<QWidget*>(m_fontsButton)})
        control->setEnabled(enabled);
    for (QAbstractButton* cell : m_alignMatrix->buttons())
        cell->setEnabled(enabled);
}

// ---- Kerning and line spacing of the selection -------------------------------------------

void GXTextInspectorController::showKerning(const QString& text, double stepper)
{
    // Setting the text clears the field's modified mark and does not finish editing, so showing a
    // value never applies it.
    m_kerningField->setText(text);
    m_kerningStepper->setDoubleValue(stepper);
}

void GXTextInspectorController::showLineSpacing(const QString& text, double stepper)
{
    m_linespacingField->setText(text);
    m_linespacingStepper->setDoubleValue(stepper);
}

void GXTextInspectorController::updateKernelLandspacingControls()
{
    const AttributedString text = attributedString();
    if (text.isEmpty())
        return;
    auto [location, length] = textSelectionRange();
    if (length == 0) {
        // A caret shows the character before it, at the end the last one.
        length = 1;
        // With "abc" a caret at 1 reads index 1, while one at 3 has no character there and reads
        // index 2. The empty text was ruled out above, so the index is never negative.
        if (location >= text.length())
            location = text.length() - 1;
    }
    const double k0 = kerningOf(text.attributesAt(location));
    const double m0 = lineHeightMultipleOf(text.attributesAt(location));
    bool kerningDiffers = false;
    bool spacingDiffers = false;
    for (const AttributedString::Run& run : text.runs()) {
        // Ranges exclude their end, so a run covering 0 to 4 does not touch a selection that
        // starts at 4 and is skipped.
        if (run.start + run.length <= location || run.start >= location + length)
            continue;
        kerningDiffers = kerningDiffers || kerningOf(run.attributes) != k0;
        spacingDiffers = spacingDiffers || lineHeightMultipleOf(run.attributes) != m0;
    }
    // With mixed values the field goes blank but the stepper still takes the first character's
    // value, which gives the next step a definite starting point.
    showKerning(kerningDiffers ? QString() : numberText(k0), k0);
    showLineSpacing(spacingDiffers ? QString() : numberText(m0), m0);
}

// ---- Actions ------------------------------------------------------------------------------

void GXTextInspectorController::changeAttributes(const std::function<QVariantMap(const QVariantMap&)>& convert)
{
    AttributedString text = attributedString();
    auto [location, length] = textSelectionRange();
    // A caret alone means the whole text, so the range is widened here; the real selection is read
    // again further down to be restored.
    if (length == 0) {
        location = 0;
        length = text.length();
    }
    const AttributedString original = text;
    // The loop walks the untouched copy, because setting attributes on part of a run changes the
    // run list of the text being edited.
    for (const AttributedString::Run& run : original.runs()) {
        // Only the overlap is converted: for a selection from 3 to 5 over runs 0 to 4 and 4 to 9,
        // the pieces are 3 to 4 and 4 to 5, each keeping its own run's other attributes.
        const qsizetype from = std::max(run.start, location);
        const qsizetype to = std::min(run.start + run.length, location + length);
        if (from < to)
            text.setAttributes(convert(run.attributes), from, to - from);
    }
    const auto kept = textSelectionRange();
    // Keeps the replacement itself quiet; textDidChange below then announces the finished text
    // once.
    m_loading = true;
    GXTextConversion::setDocumentText(*m_textView->document(), text);
    setTextSelectionRange(kept.first, kept.second);
    m_loading = false;
    textDidChange();
}

void GXTextInspectorController::alignChange(int tag)
{
    if (tag < 0 || tag > 2)
        return;
    // The window's command covers all selected text layers, while the other branch can only change
    // the text held in this view.
    if (m_windowController) {
        m_windowController->changeAlignment(tag);
    } else {
        changeAttributes([tag](QVariantMap attributes) {
            attributes.insert(GXEnvironment::paragraphStyleAttributeName,
                              QVariant::fromValue(GXTextConversion::alignmentForStoredCode(tag)));
            return attributes;
        });
    }
    // The click has already checked its cell; reading the alignment back makes the cells agree
    // with the text the view really holds.
    if (QAbstractButton* cell = m_alignMatrix->button(int(textAlignment())))
        cell->setChecked(true);
}

void GXTextInspectorController::kerningChange(double value, bool fromStepper)
{
    if (m_textView->document()->isEmpty())
        return;
    // Taken before the change, since applying it may replace the text and with it the selection.
    const bool wasEmpty = textSelectionRange().second == 0;
    // Must come before the convertor runs, as that reads the number back from this field and so
    // also gets its six-digit rounding.
    showKerning(numberText(value), value);
    if (m_windowController) {
        // Every selected text layer: a caret changes each whole text.
        m_windowController->changeKerning(value);
    } else {
        const GXKerningConvertor& convertor = m_kerningConvertor;
        changeAttributes([&convertor](const QVariantMap& attributes) { return convertor.convertAttributes(attributes); });
    }
    // A caret changed the whole text, so the whole text is selected to show it, and the next step
    // works on that same range.
    if (wasEmpty)
        m_textView->selectAll();
    if (fromStepper)
        m_textView->setFocus();
}

void GXTextInspectorController::linespacingChange(double value)
{
    if (m_textView->document()->isEmpty())
        return;
    // As with kerning, the field must hold the value before the convertor reads it. Here a caret
    // stays a caret: the selection is not widened afterwards.
    showLineSpacing(numberText(value), value);
    if (m_windowController) {
        m_windowController->changeLineSpacing(value);
    } else {
        const GXLinespacingConvertor& convertor = m_linespacingConvertor;
        changeAttributes(
            [&convertor](const QVariantMap& attributes) { return convertor.convertAttributes(attributes); });
    }
}

void GXTextInspectorController::fontButton()
{
    // The text takes the focus and, if nothing is selected, a full selection, so the font chosen
    // next has a range to apply to.
    m_textView->setFocus();
    if (!m_textView->textCursor().hasSelection())
        m_textView->selectAll();
    GXFontPanel* panel = m_windowController ? m_windowController->preparedFontPanel() : GXFontPanel::sharedFontPanel();
    if (!panel)
        return;
    UserDefaults& defaults = GXWorkspace::userDefaults();
    // The stored flag is what marks the first opening; it is written at the end of this block, so
    // the placing happens once per set of user defaults.
    if (!defaults.objectForKey(GXFontsDialogFirstShown).isValid()) {
        // The first opening: the panel's lower left corner 20 points right
        // of the button and 20 above it; later openings leave it where the
        // user put it. Placed at the size it shows with before it shows, so
        // that the window manager frames it where it is put: a window moved
        // while its frame is being added may keep its title bar above the
        // screen.
        if (!panel->isVisible()) {
            panel->ensurePolished();
            // Only a panel that was never given a size is fitted to its content; an explicit size
            // is kept. The height must be settled here because the position below is computed from
            // it.
            if (!panel->testAttribute(Qt::WA_Resized))
                panel->adjustSize();
        }
        // Screen y grows downwards. For a button 80 wide at (400, 600) the corner is (500, 580),
        // and a panel 300 high has its top left moved to (500, 280).
        const QPoint corner = m_fontsButton->mapToGlobal(QPoint(m_fontsButton->width() + 20, -20));
        panel->move(corner.x(), corner.y() - panel->height());
        WindowAdditions::keepOnScreen(*panel);
        defaults.setBool(true, GXFontsDialogFirstShown);
    }
    if (m_windowController)
        m_windowController->showFontPanel();
    else
        panel->show();
}

void GXTextInspectorController::changeFont(QObject* sender)
{
    // A sender that is not a FontManager reaches the window as null, and without a window the
    // change is dropped.
    if (m_windowController)
        m_windowController->changeFont(qobject_cast<FontManager*>(sender));
}

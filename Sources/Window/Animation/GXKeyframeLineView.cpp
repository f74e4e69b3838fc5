/*
 * Shows a recorder's key points as a strip of numbered buttons joined by arrows, and edits one
 * transition at a time in a pop-over. arrangeLayout() reads the recorder, creates or reuses
 * buttons and gives them tags; an arrow's tag is its index in the recorder's frames(). A click on
 * an arrow reaches controlButton(), which loads that frame into the pop-over, and
 * commitFrameViewController() later writes the fields back to the frame of m_activeCell. That
 * pointer is the shared state: while it is null a commit does nothing, so the order of committing,
 * clearing it, hiding and laying out matters.
 */
#include "Sources/Window/Animation/GXKeyframeLineView.h"

#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Animation/GXRecorder.h"

#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kKeyframeLabelWhite = QColor::fromRgbF(1, 1, 1, 1);

// The easing types in the order the pop-up offers them.
struct KeyframeEasingItem
{
    const char* title;
    // Kept as the item's data and written to the frame by a commit. It is independent of the row:
    // the first row carries 3, so reordering rows does not change what a stored value means.
    int tag;
};
const KeyframeEasingItem kKeyframeEasingItems[] = {
    {QT_TRANSLATE_NOOP("GXKeyframeLineView", "Ease In - Ease Out"), 3},
    {QT_TRANSLATE_NOOP("GXKeyframeLineView", "Ease In - Linear Out"), 2},
    {QT_TRANSLATE_NOOP("GXKeyframeLineView", "Linear In - Ease Out"), 1},
    {QT_TRANSLATE_NOOP("GXKeyframeLineView", "Linear In - Linear Out"), 0},
    {QT_TRANSLATE_NOOP("GXKeyframeLineView", "Spring"), 4},
};

} // namespace

// ---- The pop-over's content ----------------------------------------------------------------

GXKeyframeViewController::GXKeyframeViewController(QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("keyframeViewController"));
    m_duration = new GXTextField(this);
    m_duration->setObjectName(QStringLiteral("durationTextField"));
    m_type = new GXPopUpButton(this);
    m_type->setObjectName(QStringLiteral("typePopUpButton"));
    m_amount = new GXSlider(this);
    m_amount->setObjectName(QStringLiteral("amountSlider"));
    m_amount->setMinValue(0);
    m_amount->setMaxValue(1);
    m_amount->setMinimumWidth(140);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(12, 10, 12, 10);
    form->addRow(tr("Duration:"), m_duration);
    form->addRow(tr("Easing:"), m_type);
    form->addRow(tr("Amount:"), m_amount);
    m_duration->installEventFilter(this);
    // QComboBox::activated fires for a user's choice, not for setCurrentIndex().
    // selectItemWithTag() therefore emits no typeChanged(), and controlButton() has to set the
    // slider's enabled state itself.
    connect(m_type, QOverload<int>::of(&QComboBox::activated), this, [this] { emit typeChanged(); });
}

int GXKeyframeViewController::selectedTag() const
{
    // With no current item the data is an invalid QVariant and this gives 0, the same as "Linear
    // In - Linear Out".
    return m_type->currentData().toInt();
}

void GXKeyframeViewController::selectItemWithTag(int tag)
{
    // An unknown tag falls back to the linear item: for 7, findData() gives -1 and the row holding
    // tag 0 is selected. The items must have been added before, or nothing is selected.
    const int index = m_type->findData(tag);
    m_type->setCurrentIndex(index >= 0 ? index : m_type->findData(0));
}

void GXKeyframeViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (willClose)
        willClose();
}

bool GXKeyframeViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps Qt from moving the focus to the next field. Shift+Tab arrives as
    // Key_Backtab, so it passes through and moves the focus as usual.
    if (watched == m_duration && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        emit tabPressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The line ---------------------------------------------------------------------------

GXKeyframeLineView::GXKeyframeLineView(QWidget* parent)
    : QWidget(parent)
{
    resize(0, buttonSize);
}

qsizetype GXKeyframeLineView::frameCount() const
{
    GXRecorder* source = recorder();
    if (!source || !source->hasZeroFrame())
        return 0;
    // The starting state is not among the recorder's own frames, hence the extra one: 3 frames
    // give 4 buttons with 3 arrows between them.
    return source->frameCount() + 1;
}

bool GXKeyframeLineView::isPopoverShown() const
{
    return m_frameViewController && m_frameViewController->isVisible();
}

QString GXKeyframeLineView::displayDuration(double seconds, const QLocale& locale)
{
    // Negative values show as 0.0, and so does NaN, because std::max keeps its first argument when
    // the comparison is false.
    return locale.toString(std::max(0.0, seconds), 'f', 1) + QLatin1Char('s');
}

QString GXKeyframeLineView::editorDuration(double seconds, const QLocale& locale)
{
    return locale.toString(std::max(0.0, seconds), 'f', 2) + QLatin1Char('s');
}

std::optional<double> GXKeyframeLineView::parseDuration(const QString& typed)
{
    // " 1,50 S " is trimmed to "1,50 S", loses the S, is trimmed again to "1,50" and becomes
    // "1.50", which reads as 1.5. A lone "s" ends up empty and gives no value.
    QString text = typed.trimmed();
    if (text.endsWith(QLatin1Char('s'), Qt::CaseInsensitive))
        text.chop(1);
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // With the commas turned into points, "1,234.5" becomes "1.234.5" and is refused, so a
    // thousands separator is not accepted.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

void GXKeyframeLineView::setFrameViewController(GXKeyframeViewController* controller)
{
    m_frameViewController = controller;
    // A new controller has neither items nor connections yet; the next click on an arrow sets them
    // up.
    m_popoverPrepared = false;
}

void GXKeyframeLineView::arrangeLayout()
{
    GXRecorder* source = recorder();
    const qsizetype n = frameCount();
    // Three buttons take 3 * 42 + 2 * 40 = 206 pixels. Without a starting state the width is 0.
    resize(n >= 1 ? int(n) * buttonSize + int(n - 1) * arrowGap : 0, buttonSize);
    int x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        GXSmartButton* button = nullptr;
        if (i < m_lineViews.size()) {
            button = m_lineViews[i];
        } else {
            button = new GXSmartButton(this, false);
            button->resize(buttonSize, buttonSize);
            // The lambda holds the button, not its number: a reused button gets a new tag on a
            // later layout, and the handlers read the tag at the time of the click.
            connect(button, &GXSmartButton::clicked, this, [this, button] { keyframeButton(button); });
            connect(button, &GXSmartButton::deleteClicked, this, [this, button] { removeKeyframeButton(button); });
            m_lineViews.append(button);
        }
        button->show();
        button->setGeometry(x, 0, buttonSize, buttonSize);
        button->setTag(i);
        // In a closed recorder the last button stands for the starting state again, so four
        // buttons read 1, 2, 3, 1.
        const bool loopEnd = i + 1 >= n && source && source->recorderClosed();
        QLabel* label = button->textField();
        label->setText(loopEnd ? QStringLiteral("1") : QString::number(i + 1));
        label->adjustSize();
        label->move((buttonSize - label->width()) / 2, (buttonSize - label->height()) / 2);
        button->setSelected(false);
        if (i < n - 1) {
            GXSmartButton* arrow = nullptr;
            if (i < m_controlButtons.size()) {
                arrow = m_controlButtons[i];
            } else {
                arrow = new GXSmartButton(this, true);
                arrow->resize(arrowWidth, arrowHeight);
                QLabel* arrowLabel = arrow->textField();
                QPalette palette = arrowLabel->palette();
                palette.setColor(QPalette::WindowText, kKeyframeLabelWhite);
                arrowLabel->setPalette(palette);
                QFont font = arrowLabel->font();
                font.setPointSizeF(12);
                arrowLabel->setFont(font);
                connect(arrow, &GXSmartButton::clicked, this, [this, arrow] { controlButton(arrow); });
                m_controlButtons.append(arrow);
            }
            arrow->show();
            arrow->setTag(i);
            // Arrow i shows the time of frames()[i], the frame that button i + 1 stands for.
            arrow->textField()->setText(displayDuration(float(source->frames()[i]->time()), locale()));
            // The first arrow starts at x = 42 and is 45 wide, so it ends at 87, while the next
            // button starts at 82: the two overlap by 5 pixels.
            arrow->setGeometry(x + buttonSize, (buttonSize - arrowHeight) / 2, arrowWidth, arrowHeight);
            // Its last points lie over the next key-frame button: the focus
            // ring keeps to the part in between the two buttons.
            arrow->setFocusRingRect(QRectF(1, 1, arrowGap - 2, arrowHeight - 2));
        }
        x += buttonSize + (i < n - 1 ? arrowGap : 0);
    }
    // The arrows overlap the next key-frame button: they are drawn in front.
    for (qsizetype i = 0; i < std::max<qsizetype>(0, n - 1); ++i)
        m_controlButtons[i]->raise();
    // Surplus buttons are hidden and kept, so a position in the list still matches its tag and a
    // strip that grows again reuses them.
    for (qsizetype i = n; i < m_lineViews.size(); ++i)
        m_lineViews[i]->hide();
    for (qsizetype i = std::max<qsizetype>(0, n - 1); i < m_controlButtons.size(); ++i)
        m_controlButtons[i]->hide();
    updateControls();
}

void GXKeyframeLineView::updateControls()
{
    for (GXSmartButton* button : std::as_const(m_lineViews))
        button->setSelected(false);
    // Every layout passes through here, so after one there is no active arrow and a commit writes
    // nothing until an arrow is clicked again.
    m_activeCell = nullptr;
    GXRecorder* source = recorder();
    const int index = source ? source->indexOfEditingKeypoint() : -1;
    if (index < 0)
        return;
    // The list is indexed by the recorder's count, so arrangeLayout() must have run since the
    // recorder last grew.
    if (index < frameCount())
        m_lineViews[index]->setSelected(true);
    // This is the index of the last button. In a closed recorder it shows the same state as button
    // 0, so both are marked.
    const qsizetype last = source->frameCount();
    if (source->recorderClosed() && index == 0 && last < frameCount())
        m_lineViews[last]->setSelected(true);
}

void GXKeyframeLineView::keyframeButton(GXSmartButton* sender)
{
    // Receivers connected directly have run when emit returns, so updateControls() marks the key
    // point they chose to edit.
    emit keyframeClickedOn(sender);
    updateControls();
}

void GXKeyframeLineView::removeKeyframeButton(GXSmartButton* sender)
{
    // The starting state cannot be removed.
    if (sender && sender->tag() != 0)
        emit removeKeyframeClickedOn(sender);
}

void GXKeyframeLineView::deselectArrows()
{
    for (GXSmartButton* arrow : std::as_const(m_controlButtons))
        arrow->setSelected(false);
}

void GXKeyframeLineView::refreshActiveLabel()
{
    GXRecorder* source = recorder();
    // The active arrow may be gone, or its tag may lie past the end after frames were removed; the
    // label then stays as it is.
    if (!m_activeCell || !source || m_activeCell->tag() >= source->frameCount())
        return;
    m_activeCell->textField()->setText(displayDuration(float(source->frames()[m_activeCell->tag()]->time()), locale()));
}

void GXKeyframeLineView::controlButton(GXSmartButton* sender)
{
    GXRecorder* source = recorder();
    if (!sender || !source)
        return;
    // Hidden surplus arrows still exist in the list, so the tag is checked against the arrows in
    // use and against the recorder's frames as well.
    const qsizetype inUse = std::max<qsizetype>(0, frameCount() - 1);
    const qint64 tag = sender->tag();
    if (tag >= m_controlButtons.size() || tag >= inUse || tag >= source->frameCount())
        return;
    deselectArrows();
    if (isPopoverShown() && sender == m_activeCell) {
        commitFrameViewController();
        // Cleared before hide(), which runs popoverWillClose(): with the pointer still set, the
        // same values would be committed and announced twice.
        m_activeCell = nullptr;
        m_frameViewController->hide();
        arrangeLayout();
        return;
    }
    if (!m_frameViewController)
        return;
    GXRecorderFrame& frame = *source->frames()[tag];
    // The arrow being left is committed before m_activeCell moves on, since a commit writes to
    // whichever frame that pointer names.
    if (isPopoverShown() && m_activeCell) {
        commitFrameViewController();
        refreshActiveLabel();
    }
    m_activeCell = sender;
    sender->setSelected(true);

    GXKeyframeViewController* content = m_frameViewController;
    // Done once per controller, because repeating it would connect the signals twice. It has to
    // come before selectItemWithTag(), which needs the items.
    if (!m_popoverPrepared) {
        m_popoverPrepared = true;
        GXPopUpButton* type = content->typePopUpButton();
        type->clear();
        for (const KeyframeEasingItem& item : kKeyframeEasingItems)
            type->addItem(tr(item.title), item.tag);
        connect(content, &GXKeyframeViewController::typeChanged, this, &GXKeyframeLineView::keyframeControlTypePopUpButton);
        connect(content, &GXKeyframeViewController::tabPressed, this, &GXKeyframeLineView::insertTab);
        connect(content->durationTextField(), &QLineEdit::returnPressed, this, [this] {
            // Return commits and leaves the pop-over open; a refused duration is selected so that
            // it can be typed over.
            if (!textShouldEndEditing() && m_frameViewController)
                m_frameViewController->durationTextField()->selectAll();
        });
        content->willClose = [this] { popoverWillClose(); };
    }
    content->durationTextField()->setText(editorDuration(float(frame.time()), locale()));
    content->selectItemWithTag(frame.timePhysic());
    content->amountSlider()->setDoubleValue(frame.amount());
    content->amountSlider()->setEnabled(content->selectedTag() != 0);
    content->durationTextField()->selectAll();

    // Above the arrow (its frame grown by 8 points at the top and the
    // bottom), centred on it.
    content->adjustSize();
    // For the first arrow the rectangle runs from y = 5 to 36 with its centre at x = 64, so
    // content 200 wide starts at x = -36 in the strip's coordinates.
    const QRect anchor = sender->geometry().adjusted(0, -8, 0, 8);
    QPoint place = mapToGlobal(QPoint(anchor.center().x() - content->width() / 2, anchor.top() - content->height()));
    if (const QScreen* shown = screen()) {
        const QRect available = shown->availableGeometry();
        // Without room above the arrow the pop-over goes below it.
        if (place.y() < available.top())
            place.setY(mapToGlobal(anchor.bottomLeft()).y());
        // The inner std::max keeps the upper bound from falling below the lower one, which
        // std::clamp requires, when the content is wider than the screen.
        place.setX(std::clamp(place.x(), available.left(), std::max(available.left(), available.right() - content->width())));
    }
    content->move(place);
    content->show();
    content->raise();
    content->durationTextField()->setFocus();
}

void GXKeyframeLineView::keyframeControlTypePopUpButton()
{
    if (m_frameViewController)
        m_frameViewController->amountSlider()->setEnabled(m_frameViewController->selectedTag() != 0);
}

bool GXKeyframeLineView::commitFrameViewController()
{
    GXRecorder* source = recorder();
    if (!m_frameViewController || !m_activeCell || !source)
        return false;
    // The checks come before the first write, so a refused duration also leaves the easing and the
    // amount as they were.
    const std::optional<double> duration = parseDuration(m_frameViewController->durationTextField()->text());
    if (!duration)
        return false;
    const qint64 tag = m_activeCell->tag();
    if (tag < 0 || tag >= source->frameCount())
        return false;
    GXRecorderFrame& frame = *source->frames()[tag];
    frame.setTime(double(float(*duration)));
    frame.setTimePhysic(m_frameViewController->selectedTag());
    // The amount is written even when the easing is 0 and its slider is disabled.
    frame.setAmount(float(std::clamp(m_frameViewController->amountSlider()->doubleValue(), 0.0, 1.0)));
    emit keyframeLineViewDidChange(this);
    return true;
}

void GXKeyframeLineView::insertTab()
{
    if (!m_activeCell)
        return;
    const qsizetype inUse = std::max<qsizetype>(0, frameCount() - 1);
    // Read before the commit, whose signal may lead a receiver to lay out the strip and clear
    // m_activeCell. After the last arrow it wraps: with 3 in use, 2 is followed by 0.
    qint64 next = m_activeCell->tag() + 1;
    if (next >= inUse)
        next = 0;
    if (commitFrameViewController())
        refreshActiveLabel();
    // With the pointer null, controlButton() neither commits again nor takes the click as a
    // request to close, which it would do when a single arrow follows itself.
    m_activeCell = nullptr;
    if (next < m_controlButtons.size())
        controlButton(m_controlButtons[next]);
}

bool GXKeyframeLineView::textShouldEndEditing()
{
    if (!commitFrameViewController())
        return false;
    refreshActiveLabel();
    return true;
}

void GXKeyframeLineView::popoverWillClose()
{
    // Closed by a click outside it, or by the code above (which committed).
    if (m_activeCell)
        commitFrameViewController();
    // When the typed duration was refused, this shows the value the recorder still holds.
    refreshActiveLabel();
    deselectArrows();
}

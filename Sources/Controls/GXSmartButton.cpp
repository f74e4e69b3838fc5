/*
 * Builds a small button out of child widgets and turns mouse and key input on the whole into click
 * signals. The constructor takes one of two routes, a lone arrow label or a backdrop with a hidden
 * delete button, and the members of the other route stay null, so the shared methods test them
 * before use. Picture and title labels are made when first needed, then restacked by the setters
 * and laid out again on each resize. Selection recolours the parts, while the pulse borrows the
 * backdrop's colour and hands it back when stopped.
 */
#include "Sources/Controls/GXSmartButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QColor kArrowGrey = QColor::fromRgbF(0.32f, 0.32f, 0.32f);
// Also the title's colour while the button is not selected, so title and delete mark match.
const QColor kDeleteGrey = QColor::fromRgbF(0.66f, 0.66f, 0.66f);

QImage templatePicture(const QString& name, const QColor& color, qreal ratio)
{
    return ControlSkin::tinted(ControlSkin::picture(name, ratio), color);
}

// The casts to GXSmartButton hold because the constructor registers this interface under that
// class name.
class SmartButtonAccessible : public QAccessibleWidget
{
public:
    explicit SmartButtonAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            QString name = ControlAccessibility::nameOf(widget());
            auto* button = static_cast<GXSmartButton*>(widget());
            // hasTextField() is asked first because textField() would create the label, and
            // reading a name must not change the button.
            if (name.isEmpty() && button->hasTextField())
                name = button->textField()->text();
            return name;
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The base class knows nothing of this widget's own selected flag, so it is added here.
        s.selected = static_cast<GXSmartButton*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            emit static_cast<GXSmartButton*>(widget())->clicked();
    }
};

} // namespace

GXSmartButton::GXSmartButton(QWidget* parent, bool arrowButton)
    : QWidget(parent), m_arrowButton(arrowButton)
{
    // Registered ahead of the arrow variant's early return, so both variants get the interface.
    installAccessibleInterface(QStringLiteral("GXSmartButton"), [](QWidget* widget) -> QAccessibleInterface* {
        return new SmartButtonAccessible(widget);
    });
    ControlAccessibility::install();
    // Reached with Tab; a click leaves the focus where it was, as buttons
    // of the platform's look do, so no ring stays behind after a click.
    setFocusPolicy(Qt::TabFocus);
    const qreal ratio = devicePixelRatioF();
    if (arrowButton) {
        m_arrowView = new QLabel(this);
        // Mouse events pass through the label to the button, which does its own click tracking.
        m_arrowView->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QImage arrow = templatePicture(QStringLiteral("recorder_arrow_right"), kArrowGrey, ratio);
        m_arrowView->setPixmap(QPixmap::fromImage(arrow));
        m_arrowView->setGeometry(QRect(QPoint(0, 0), ControlSkin::pointSize(arrow).toSize()));
        // The arrow variant ends here with no backdrop and no delete button; code that uses either
        // must allow for null.
        return;
    }
    m_backgroundView = new GXBackgroundView(this);
    m_backgroundView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backgroundView->setCornerRadius(m_cornerRadius);
    m_backgroundView->setBackgroundColor(Qt::white);
    m_advancedButton = new QPushButton(this);
    m_advancedButton->setFlat(true);
    // Tab passes over the delete button. Unlike the other children it does take the mouse, so
    // pressing it sends deleteClicked() and not clicked().
    m_advancedButton->setFocusPolicy(Qt::NoFocus);
    m_advancedButton->setAccessibleName(tr("Delete"));
    m_advancedButton->hide();
    connect(m_advancedButton, &QPushButton::clicked, this, &GXSmartButton::deleteClicked);
    updateDeleteImage();
}

GXSmartButton::~GXSmartButton() = default;

QSize GXSmartButton::sizeHint() const
{
    return QSize(48, 28);
}

void GXSmartButton::setTag(qint64 tag)
{
    m_tag = tag;
    // leaveEvent() skips buttons whose tag is 0, so a delete button already showing under the
    // pointer has to be hidden here or it would stay.
    if (!tag && m_advancedButton)
        m_advancedButton->hide();
}

void GXSmartButton::setCornerRadius(double radius)
{
    // Kept for the arrow variant too, since paintEvent() rounds the focus ring with it.
    m_cornerRadius = radius;
    if (m_backgroundView) {
        m_backgroundView->setCornerRadius(radius);
        m_backgroundView->update();
    }
}

QLabel* GXSmartButton::makeImageView()
{
    auto* view = new QLabel(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setAlignment(Qt::AlignCenter);
    view->resize(32, 32);
    return view;
}

// Centres each picture at its size in points, so a 20 by 20 picture in a 48 by 28 button lands at
// (14, 4). A null picture hides its label but keeps it for the next one.
void GXSmartButton::placeImageViews()
{
    const auto place = [this](QLabel* view, const QImage& image) {
        if (!view)
            return;
        const QSize size = ControlSkin::pointSize(image).toSize();
        view->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        view->setPixmap(QPixmap::fromImage(image));
        view->setVisible(!image.isNull());
    };
    place(m_backgroundImageView, m_backgroundImage);
    place(m_imageView, m_image);
}

void GXSmartButton::setImage(const QImage& image)
{
    m_image = image;
    if (!m_imageView) {
        // Above the background picture, whichever came first.
        m_imageView = makeImageView();
        m_imageView->raise();
    }
    placeImageViews();
    // A new picture label was just raised to the top, so the title and then the delete button are
    // lifted back over it.
    if (m_textField)
        m_textField->raise();
    if (m_advancedButton)
        m_advancedButton->raise();
    update();
}

void GXSmartButton::setBackgroundImage(const QImage& image)
{
    m_backgroundImage = image;
    if (!m_backgroundImageView) {
        m_backgroundImageView = makeImageView();
        // Keeps the background below a picture that was set earlier.
        if (m_imageView)
            m_backgroundImageView->stackUnder(m_imageView);
        else
            m_backgroundImageView->raise();
    }
    placeImageViews();
    if (m_advancedButton)
        m_advancedButton->raise();
    update();
}

QLabel* GXSmartButton::textField()
{
    // The label may be made long after the button's state was set, so it takes up the current
    // editing and selected values here. At 48 by 28 its 40 by 18 box sits at (4, 5), the same
    // formula as in resizeEvent().
    if (!m_textField) {
        m_textField = new QLabel(this);
        m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_textField->setAlignment(Qt::AlignCenter);
        m_textField->setFont(GXEnvironment::defaultFontWithSize(14));
        m_textField->setGeometry((width() - 40) / 2, (height() - 18) / 2, 40, 18);
        m_textField->setVisible(!m_editing);
        QPalette palette = m_textField->palette();
        palette.setColor(QPalette::WindowText, m_selected ? QColor(Qt::white) : kDeleteGrey);
        m_textField->setPalette(palette);
        if (m_advancedButton)
            m_advancedButton->raise();
    }
    return m_textField;
}

void GXSmartButton::setTitle(const QString& title)
{
    // Without a label the text is dropped, not kept for later. Calling textField() or setEditing()
    // first makes one, as does setSelected() on a button with a backdrop.
    if (m_textField)
        m_textField->setText(title);
}

void GXSmartButton::setEditing(bool editing)
{
    m_editing = editing;
    textField()->setVisible(!editing);
}

void GXSmartButton::updateDeleteImage()
{
    if (!m_advancedButton)
        return;
    const QImage mark =
        templatePicture(QStringLiteral("recorder_delete_keyframe"), m_selected ? QColor(Qt::white) : kDeleteGrey,
                        devicePixelRatioF());
    m_advancedButton->setIcon(QIcon(QPixmap::fromImage(mark)));
    m_advancedButton->setIconSize(QSize(9, 9));
}

void GXSmartButton::setSelected(bool selected)
{
    // Taken before the member is overwritten. The colours are applied again even for an equal
    // value, but the signal goes out only on a real change.
    const bool changed = selected != m_selected;
    m_selected = selected;
    if (m_arrowButton) {
        const QImage arrow = templatePicture(QStringLiteral("recorder_arrow_right"),
                                             selected ? ColorAdditions::accentColor() : kArrowGrey, devicePixelRatioF());
        m_arrowView->setPixmap(QPixmap::fromImage(arrow));
    } else {
        m_backgroundView->setBackgroundColor(selected ? ColorAdditions::accentColor() : QColor(Qt::white));
        QLabel* title = textField();
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, selected ? QColor(Qt::white) : kDeleteGrey);
        title->setPalette(palette);
        updateDeleteImage();
    }
    update();
    if (changed)
        emit selectedChanged(selected);
}

// Falls from 1 to 0.5 in the first half and climbs back in the second: 0.25 gives 0.75, 0.5 gives
// 0.5 and 0.75 gives 0.75. Both ends give 1, so the loop repeats without a jump.
double GXSmartButton::pulseAlpha(double progress)
{
    return progress < 0.5 ? 1.0 - progress : progress;
}

void GXSmartButton::setAnimatable(bool animatable)
{
    // The arrow variant is turned away because the pulse writes to the backdrop, which it does not
    // have.
    if (animatable == isAnimatable() || m_arrowButton)
        return;
    if (!animatable) {
        // Stopping comes before the delete so that the backdrop gets its colour back. The pointer
        // is then cleared because isAnimatable() reads it.
        stopBackgroundAnimation();
        delete m_pulse;
        m_pulse = nullptr;
        return;
    }
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(pulseDuration);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setEasingCurve(QEasingCurve::Linear);
    // The pulse repeats until it is stopped.
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QColor color = m_pulseColor;
        // This replaces the colour's alpha and does not multiply it.
        color.setAlphaF(float(pulseAlpha(value.toDouble())));
        m_backgroundView->setBackgroundColor(color);
        m_backgroundView->update();
    });
}

void GXSmartButton::startBackgroundAnimation()
{
    // A second start during a pulse must not get through, or a half faded colour would be saved as
    // the one to restore.
    if (!m_pulse || m_pulse->state() == QAbstractAnimation::Running)
        return;
    m_pulseColor = m_backgroundView->backgroundColor();
    m_pulse->start();
}

void GXSmartButton::stopBackgroundAnimation()
{
    // With no pulse running the saved colour may be unset or out of date, so it must not be
    // written to the backdrop.
    if (!m_pulse || m_pulse->state() == QAbstractAnimation::Stopped)
        return;
    m_pulse->stop();
    // A stopped pulse leaves the backdrop as it found it, not half faded.
    m_backgroundView->setBackgroundColor(m_pulseColor);
    m_backgroundView->update();
}

void GXSmartButton::enterEvent(QEnterEvent* event)
{
    if (m_tag != 0 && m_advancedButton)
        m_advancedButton->show();
    QWidget::enterEvent(event);
}

void GXSmartButton::leaveEvent(QEvent* event)
{
    if (m_tag != 0 && m_advancedButton)
        m_advancedButton->hide();
    QWidget::leaveEvent(event);
}

void GXSmartButton::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button while the left one is held clears the flag, which cancels the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void GXSmartButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the bounds gives no click, so a press can be called off by dragging away.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

void GXSmartButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that holding the key down sends a single click.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        emit clicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GXSmartButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    // Top right corner with 2 points to spare: at width 48 it spans x 37 to 46.
    if (m_advancedButton)
        m_advancedButton->setGeometry(width() - 11, 2, 9, 9);
    if (m_textField)
        m_textField->setGeometry((width() - 40) / 2, (height() - 18) / 2, 40, 18);
    placeImageViews();
}

QRectF GXSmartButton::focusRingRect() const
{
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    // An empty rectangle counts as not set and gives the full inset bounds. For a 48 by 28 button
    // those are (1, 1) to (47, 27), so a named part from x 10 to 48 is cut to 10 to 47.
    return m_focusRingRect.isValid() ? m_focusRingRect.intersected(bounds) : bounds;
}

void GXSmartButton::setFocusRingRect(const QRectF& rect)
{
    m_focusRingRect = rect;
    update();
}

void GXSmartButton::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        const QRectF ring = focusRingRect();
        // The radius is capped at half the ring's height: a ring 8 high gets 4, not the default 6.
        ControlSkin::drawFocusRing(painter, ring, std::min(m_cornerRadius, ring.height() / 2));
    }
}

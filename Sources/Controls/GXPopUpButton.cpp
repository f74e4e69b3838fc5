/*
 * Extends QComboBox with tags, named pictures, a fixed height and a second way of drawing. The
 * look is read once in the constructor, and painting and measuring both branch on that stored
 * choice. Index changes from the base class are passed on as valueChanged and then
 * selectedTagChanged. The size hints rest on a cached width that is measured again when a hash of
 * its inputs changes.
 */
#include "Sources/Controls/GXPopUpButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

GXPopUpButton::CellClass GXPopUpButton::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

GXPopUpButton::GXPopUpButton(QWidget* parent)
    : QComboBox(parent), m_native(cellClass() == CellClass::Native)
{
    ControlAccessibility::install();
    setFont(GXEnvironment::defaultFont());
    setFixedHeight(popUpHeight);
    connect(this, &QComboBox::currentIndexChanged, this, &GXPopUpButton::valueChanged);
    // Follows the index, not the tag: moving between two untagged items still sends the signal,
    // with -1 both times.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit selectedTagChanged(selectedTag()); });
}

int GXPopUpButton::selectedTag() const
{
    const int index = currentIndex();
    if (index < 0)
        return -1;
    const QVariant tag = itemData(index, ControlAdditions::TagRole);
    return tag.isValid() ? tag.toInt() : -1;
}

void GXPopUpButton::setSelectedTag(int tag)
{
    int found = -1;
    // The loop does not run for a negative tag, so -1 clears the choice even if an item stores a
    // negative tag. Where several items share a tag, the first one wins.
    for (int index = 0; index < count() && tag >= 0; ++index) {
        const QVariant data = itemData(index, ControlAdditions::TagRole);
        if (data.isValid() && data.toInt() == tag) {
            found = index;
            break;
        }
    }
    setCurrentIndex(found);
}

void GXPopUpButton::addItemWithImage(const QString& imageName, const QString& title)
{
    const QImage picture = ControlSkin::picture(imageName, devicePixelRatioF());
    addItem(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)), title);
    // The name is kept beside the icon because the skin looks up its "_inv" picture by name when
    // painting. addItem appends, so the new item is at count() - 1.
    setItemData(count() - 1, imageName, ImageNameRole);
}

void GXPopUpButton::fitAnchoredSize()
{
    QRect frame = geometry();
    if (m_leftAnchorView) {
        // The anchor is reached through its "text" property, so a label type need not be known
        // here. The text must be set and the anchor resized before its geometry is read, or the
        // button would be placed by the old width.
        const QString text = ControlSkin::localized(m_leftAnchorView->property("text").toString());
        m_leftAnchorView->setProperty("text", text);
        m_leftAnchorView->adjustSize();
        if (accessibleName().isEmpty())
            setAccessibleName(text);
        const QRect anchor = m_leftAnchorView->geometry();
        const int x = anchor.x() + anchor.width() + 8;
        // The right edge is taken before the move because moveLeft keeps the width and shifts that
        // edge. An anchor at x 10, 60 wide, gives x 78; a button that ran from 0 to 200 then
        // becomes 122 wide. With a fixed size it keeps 200 and ends at 278.
        const int right = frame.x() + frame.width();
        frame.moveLeft(x);
        if (!m_fixedSize)
            frame.setWidth(right - x);
    }
    frame.setHeight(popUpHeight);
    setGeometry(frame);
}

void GXPopUpButton::fixFrame()
{
    QRect frame = geometry();
    frame.setHeight(popUpHeight);
    setGeometry(frame);
}

int GXPopUpButton::titleRoom(int width) const
{
    if (m_native)
        return ControlAdditions::nativePopUpTitleRoom(*this, width);
    // The skin's left cap and text inset, then the arrow's cap.
    const QImage right = ControlSkin::picture(QStringLiteral("GXLightPopupButtonRight"), devicePixelRatioF());
    // The cap's width is rounded up so that the title never counts on a partly covered point. A
    // button 100 wide with a cap of 19.5 points leaves 100 - 8 - 20 = 72.
    return width - kSkinTitleInset - int(std::ceil(ControlSkin::pointSize(right).width()));
}

int GXPopUpButton::widthFittingItems() const
{
    // What the measure depends on: the items' titles and pictures, the font,
    // the picture size and the look.
    size_t key = qHashMulti(0, count(), font().key(), iconSize().width(), m_native, devicePixelRatioF());
    for (int index = 0; index < count(); ++index) {
        const bool picture =
            !itemIcon(index).isNull() || !itemData(index, ImageNameRole).toString().isEmpty();
        // Each step feeds the previous key in as the seed, so the order of the items counts too. A
        // picture enters just as present or absent; replacing one picture by another keeps the
        // cached width.
        key = qHashMulti(key, itemText(index), picture);
    }
    // The negative width marks a button not yet measured, whatever its key. The cache members are
    // mutable because the const size hints fill them.
    if (m_fittingWidth < 0 || key != m_fittingKey) {
        m_fittingWidth = ControlAdditions::popUpWidthFittingItems(*this);
        m_fittingKey = key;
    }
    return m_fittingWidth;
}

QSize GXPopUpButton::sizeHint() const
{
    // The base width stays as a lower bound, and the height is replaced by the fixed one.
    return QSize(std::max(QComboBox::sizeHint().width(), widthFittingItems()), popUpHeight);
}

QSize GXPopUpButton::minimumSizeHint() const
{
    return QSize(std::max(QComboBox::minimumSizeHint().width(), widthFittingItems()), popUpHeight);
}

void GXPopUpButton::mousePressEvent(QMouseEvent* event)
{
    // Set before the base call, since QComboBox opens its list from the press. Another button
    // clears the flag, so the arrow keeps its normal picture.
    m_pressed = event->button() == Qt::LeftButton;
    update();
    QComboBox::mousePressEvent(event);
}

void GXPopUpButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void GXPopUpButton::paintEvent(QPaintEvent* event)
{
    if (m_native) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const bool enabled = isEnabled();
    QImage left = ControlSkin::picture(QStringLiteral("GXButton_L"), ratio);
    QImage middle = ControlSkin::picture(QStringLiteral("GXButton_M"), ratio);
    QImage right = ControlSkin::picture(m_pressed ? QStringLiteral("GXLightPopupButtonRight_s")
                                                  : QStringLiteral("GXLightPopupButtonRight"),
                                        ratio);
    // One grey is used for the three parts and, further down, for a named picture, so a disabled
    // button dims evenly.
    const QColor greyed = QColor::fromRgbF(0.3, 0.3, 0.3, 0.5);
    if (!enabled) {
        left = ControlSkin::tinted(left, greyed);
        middle = ControlSkin::tinted(middle, greyed);
        right = ControlSkin::tinted(right, greyed);
    }
    ControlSkin::drawThreePart(painter, QRectF(rect()), left, middle, right);

    // The title area leaves out the left inset and the arrow's cap, the same room that titleRoom
    // reports before rounding.
    QRectF content = QRectF(rect()).adjusted(kSkinTitleInset, 0, -ControlSkin::pointSize(right).width(), 0);
    const int index = currentIndex();
    if (index >= 0) {
        const QString imageName = itemData(index, ImageNameRole).toString();
        // The "_inv" picture has priority; when there is no name or no such picture, the item's
        // own icon is drawn instead.
        QImage image = imageName.isEmpty() ? QImage()
                                           : ControlSkin::picture(imageName + QStringLiteral("_inv"), ratio);
        const QIcon icon = itemIcon(index);
        const QSize iconSize = this->iconSize();
        if (!image.isNull() || !icon.isNull()) {
            // Centres the picture in the fixed height: a 16-point icon gets y (25 - 16) / 2 = 4.5.
            // The title then starts at 8 + 16 + 4 = 28.
            const QRectF imageRect(content.left(), (popUpHeight - iconSize.height()) / 2.0, iconSize.width(), iconSize.height());
            if (!image.isNull()) {
                if (!enabled)
                    image = ControlSkin::tinted(image, greyed);
                painter.drawImage(imageRect, image);
            } else {
                icon.paint(&painter, imageRect.toRect(), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
            }
            content.adjust(iconSize.width() + 4, 0, 0, 0);
        }
    }
    painter.setFont(GXEnvironment::defaultFont());
    painter.setPen(enabled ? QColor::fromRgbF(0.79, 0.79, 0.79) : QColor::fromRgbF(0.46, 0.46, 0.46));
    // The text is centred and then raised by 2 points. With no item chosen currentText is empty,
    // so the bare button is drawn.
    painter.drawText(content.translated(0, -2), Qt::AlignLeft | Qt::AlignVCenter, currentText());
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 4.0);
}

void GXPopUpButton::changeEvent(QEvent* event)
{
    // The base class handles the change first. Qt also sends EnabledChange when a parent is
    // enabled or disabled, so the signal covers that case as well.
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}

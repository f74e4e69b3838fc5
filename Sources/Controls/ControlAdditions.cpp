/*
 * Helpers that attach objects and tags to menu items, buttons and pop-up items, find them again by
 * those values, and measure, copy or select. Menu items keep the object in QAction's data and the
 * tag in a dynamic property; buttons use dynamic properties for both, and pop-up items use item
 * roles. Title attributes of image browsers are a map stored in a dynamic property under a key the
 * caller names. The pop-up measurements build on each other, from the width of one item to the
 * width that fits all of them.
 */
#include "Sources/Controls/ControlAdditions.h"

#include "Sources/Controls/GXPopUpButton.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace ControlAdditions {

namespace {

constexpr char kRepresentedObjectProperty[] = "representedObject";
// Shared by menu items and buttons, and copied along by copyOfItem().
constexpr char kTagProperty[] = "tag";

bool isStringEqualTo(const QVariant& value, const QString& string)
{
    // The type is checked first because a QVariant converts freely: the number 5 would otherwise
    // equal the string "5".
    return value.typeId() == QMetaType::QString && value.toString() == string;
}

// A copy of one menu item under `parent`: what it shows and how it behaves.
// Choosing the copy triggers the original, which is how the copy keeps the
// original's action and target.
QAction* copyOfItem(const QAction* original, QMenu& parent);

void appendCopies(QMenu& menu, const QMenu& other)
{
    const QList<QAction*> items = other.actions();
    for (const QAction* item : items)
        menu.addAction(copyOfItem(item, menu));
}

// The look and state are copied once; later changes to the original do not reach the copy. A
// submenu is copied entry by entry through appendCopies(), so nested menus are followed to any
// depth.
QAction* copyOfItem(const QAction* original, QMenu& parent)
{
    QAction* copy = nullptr;
    if (const QMenu* submenu = original->menu()) {
        auto* subcopy = new QMenu(original->text(), &parent);
        appendCopies(*subcopy, *submenu);
        // The item that opens a submenu belongs to that submenu, so the copy is taken from the new
        // menu rather than made separately.
        copy = subcopy->menuAction();
    } else {
        copy = new QAction(&parent);
    }
    copy->setSeparator(original->isSeparator());
    copy->setText(original->text());
    copy->setIcon(original->icon());
    copy->setIconText(original->iconText());
    copy->setToolTip(original->toolTip());
    copy->setStatusTip(original->statusTip());
    copy->setFont(original->font());
    copy->setShortcuts(original->shortcuts());
    copy->setCheckable(original->isCheckable());
    copy->setChecked(original->isChecked());
    copy->setEnabled(original->isEnabled());
    copy->setVisible(original->isVisible());
    copy->setData(original->data());
    copy->setProperty(kTagProperty, original->property(kTagProperty));
    // Only plain items forward their trigger; the entries of a submenu are each connected by their
    // own copy. With the original as context object, the connection ends when the original is
    // deleted, and choosing the copy then triggers nothing.
    if (!original->isSeparator() && !original->menu()) {
        QAction* source = const_cast<QAction*>(original);
        QObject::connect(copy, &QAction::triggered, source, [source] { source->trigger(); });
    }
    return copy;
}

QVariantMap storedAttributes(const QAbstractItemView& browser, const char* attributeKey)
{
    const QVariant value = browser.property(attributeKey);
    // A property that is missing or holds another type reads as an empty map, so callers can add
    // to the result without a check of their own.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

} // namespace

// ---- Represented objects and tags ---------------------------------------------------

QVariant representedObject(const QAction* item)
{
    return item ? item->data() : QVariant();
}

void setRepresentedObject(QAction* item, const QVariant& object)
{
    if (item)
        item->setData(object);
}

qint64 tag(const QAction* item)
{
    // An item that never got a tag answers 0, the same as a null item, so a tag of 0 cannot be
    // told from no tag here.
    return item ? item->property(kTagProperty).toLongLong() : 0;
}

void setTag(QAction* item, qint64 tag)
{
    if (item)
        item->setProperty(kTagProperty, qlonglong(tag));
}

QVariant representedObject(const QAbstractButton* cell)
{
    return cell ? cell->property(kRepresentedObjectProperty) : QVariant();
}

void setRepresentedObject(QAbstractButton* cell, const QVariant& object)
{
    if (cell)
        cell->setProperty(kRepresentedObjectProperty, object);
}

qint64 tag(const QAbstractButton* cell)
{
    return cell ? cell->property(kTagProperty).toLongLong() : 0;
}

void setTag(QAbstractButton* cell, qint64 tag)
{
    if (cell)
        cell->setProperty(kTagProperty, qlonglong(tag));
}

bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event)
{
    // Auto-repeat is refused so that holding the key down clicks once. The answer tells the caller
    // whether the key was used.
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || event.isAutoRepeat())
        return false;
    button.click();
    return true;
}

// ---- Pop-up buttons -------------------------------------------------------------------

void removeItemsWithTitles(QComboBox& popUp, const QStringList& titles)
{
    for (const QString& title : titles) {
        // Each title removes its first exact match only. With items A, B, A the titles {A} leave
        // B, A, while {A, A} leave just B.
        const int index = popUp.findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            popUp.removeItem(index);
    }
    // A combo box shows its current item by itself; nothing to re-synchronise.
}

void selectItemWithRepresentedObject(QComboBox& popUp, const QVariant& object)
{
    // An invalid object never enters the loop, so it deselects like an object that is not found.
    // Signals are not blocked, and a changed index is announced as usual.
    int found = -1;
    for (int i = 0; i < popUp.count() && object.isValid(); ++i) {
        if (popUp.itemData(i, RepresentedObjectRole) == object) {
            found = i;
            break;
        }
    }
    popUp.setCurrentIndex(found);
}

// There is no null check: a null QString equals an empty one, so a null argument finds an item
// whose object is an empty string.
int itemWithRepresentedString(const QComboBox& popUp, const QString& string)
{
    for (int i = 0; i < popUp.count(); ++i) {
        if (isStringEqualTo(popUp.itemData(i, RepresentedObjectRole), string))
            return i;
    }
    return -1;
}

int popUpItemWidth(const QComboBox& popUp, int index)
{
    if (index < 0 || index >= popUp.count())
        return 0;
    // A picture may be set as an icon or only named in the item's data; either one takes the icon
    // width and a gap of 4.
    const bool hasPicture = !popUp.itemIcon(index).isNull()
                            || !popUp.itemData(index, GXPopUpButton::ImageNameRole).toString().isEmpty();
    const int picture = hasPicture ? popUp.iconSize().width() + 4 : 0;
    // The text width is rounded up so that its last fraction is not cut off. With an icon width of
    // 16, a text of 50.2 gives 16 + 4 + 51 = 71.
    return picture + int(std::ceil(QFontMetricsF(popUp.font()).horizontalAdvance(popUp.itemText(index))));
}

int nativePopUpTitleRoom(const QComboBox& popUp, int width)
{
    QStyleOptionComboBox option;
    option.initFrom(&popUp);
    // The style is asked about the given width instead of the current one, so a width can be tried
    // without resizing the pop-up. The height is raised to at least popUpHeight for a pop-up that
    // is still lower than that.
    option.rect = QRect(0, 0, width, std::max(popUp.height(), GXPopUpButton::popUpHeight));
    option.editable = popUp.isEditable();
    option.frame = popUp.hasFrame();
    option.iconSize = popUp.iconSize();
    const QRect field =
        popUp.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &popUp);
    // The style draws the title one point in from each side of the field.
    return field.width() - 2;
}

int popUpTitleRoom(const QComboBox& popUp)
{
    // GXPopUpButton works out its own title room; the style is asked only for other combo boxes.
    if (const auto* button = qobject_cast<const GXPopUpButton*>(&popUp))
        return button->titleRoom(popUp.width());
    return nativePopUpTitleRoom(popUp, popUp.width());
}

int popUpWidthFittingItems(const QComboBox& popUp)
{
    int widest = 0;
    for (int index = 0; index < popUp.count(); ++index)
        widest = std::max(widest, popUpItemWidth(popUp, index));
    // The frame, the arrow and the margins take the same whatever the width.
    constexpr int probe = 400;
    const auto* button = qobject_cast<const GXPopUpButton*>(&popUp);
    const int room = button ? button->titleRoom(probe) : nativePopUpTitleRoom(popUp, probe);
    // Whatever the probe width does not leave to the title is the fixed part. If 400 leaves a room
    // of 370, the fixed part is 30, and a widest item of 120 needs 150. An empty pop-up gets the
    // fixed part alone. This holds as long as the room grows by one point for each point of width.
    return widest + probe - room;
}

// ---- Matrices of cells ------------------------------------------------------------------

QAbstractButton* cellWithRepresentedString(const QButtonGroup& matrix, const QString& string)
{
    // A null string would compare equal to an empty one and pick a cell whose object is an empty
    // string.
    if (string.isNull())
        return nullptr;
    const QList<QAbstractButton*> cells = matrix.buttons();
    for (QAbstractButton* cell : cells) {
        if (isStringEqualTo(representedObject(cell), string))
            return cell;
    }
    return nullptr;
}

// The title is compared exactly, with case and any mnemonic ampersand, and the first match in the
// group's order is returned.
QAbstractButton* cellByTitle(const QButtonGroup& matrix, const QString& title)
{
    const QList<QAbstractButton*> cells = matrix.buttons();
    for (QAbstractButton* cell : cells) {
        if (cell->text() == title)
            return cell;
    }
    return nullptr;
}

QRect frameOfCell(const QButtonGroup& matrix, const QAbstractButton* cell)
{
    // A cell from another group answers an empty rectangle, as null does. The const_cast is there
    // only for the lookup, which changes nothing.
    if (!cell || !matrix.buttons().contains(const_cast<QAbstractButton*>(cell)))
        return {};
    // The rectangle is in the coordinates of the cell's parent widget, since a button group is no
    // widget and has none of its own.
    return cell->geometry();
}

// ---- Menus -------------------------------------------------------------------------------------

QAction* addItemWithTitle(QMenu& menu, const QString& title, const QVariant& representedObject, qint64 tag)
{
    // The menu is the parent, so the item is deleted with it and the caller must not keep the
    // pointer longer.
    auto* item = new QAction(title, &menu);
    item->setData(representedObject);
    setTag(item, tag);
    menu.addAction(item);
    return item;
}

QAction* addItemWithTitle(QMenu& menu, const QString& title, qint64 tag)
{
    return addItemWithTitle(menu, title, QVariant(), tag);
}

void appendMenu(QMenu& menu, const QMenu& other)
{
    if (&menu == &other) {
        // Copy first, so the loop does not meet its own copies.
        QMenu snapshot;
        appendCopies(snapshot, other);
        appendCopies(menu, snapshot);
        return;
    }
    appendCopies(menu, other);
}

// ---- Image browsers ------------------------------------------------------------------------------

QVariantMap attributesForKey(const QAbstractItemView& browser, const char* attributeKey)
{
    return storedAttributes(browser, attributeKey);
}

void setFontSize(QAbstractItemView& browser, double size, const char* attributeKey)
{
    Q_UNUSED(size);
    QVariantMap attributes = storedAttributes(browser, attributeKey);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(10.0);
    attributes.insert(QStringLiteral("NSFont"), font);
    browser.setProperty(attributeKey, attributes);
}

void setCellsTitleAttribute(QAbstractItemView& browser, const char* attributeKey, const QVariant& value,
                            const QString& entryKey)
{
    // This is a copy of the stored map: the other entries are kept, an entry under the same key is
    // replaced, and nothing changes on the browser until the map is written back.
    QVariantMap attributes = storedAttributes(browser, attributeKey);
    attributes.insert(entryKey, value);
    browser.setProperty(attributeKey, attributes);
}

void setCellsTitleAttributeValue(QAbstractItemView& browser, const QVariant& value, const QString& entryKey)
{
    setCellsTitleAttribute(browser, cellsTitleAttributesKey, value, entryKey);
}

void selectIndex(QAbstractItemView& browser, int index, bool avoidDelegate)
{
    QItemSelectionModel* selection = browser.selectionModel();
    if (!selection)
        return;
    // The optional lets the block start only on request and still last beyond the if, over the
    // whole selection change.
    std::optional<QSignalBlocker> blocker;
    if (avoidDelegate)
        blocker.emplace(selection);
    // The index counts rows below the browser's root. A negative or too large one gives an invalid
    // index, and the selection is then cleared instead.
    const QModelIndex row = browser.model() ? browser.model()->index(index, 0, browser.rootIndex()) : QModelIndex();
    // Makes the row both current and the only one selected, across all its columns.
    if (row.isValid())
        selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clear();
    blocker.reset();
    // With its signals held back the view did not hear of the change either.
    if (avoidDelegate)
        browser.viewport()->update();
}

} // namespace ControlAdditions

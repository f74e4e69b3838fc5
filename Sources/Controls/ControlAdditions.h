#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QMenu;
class QObject;

// The application's additions to controls: look-ups and bulk edits on pop-up
// buttons (QComboBox), matrices of cells (a QButtonGroup of buttons), menus
// (QMenu) and image browsers (item views).
//
// Every item may carry a represented object and a tag, as the panels use
// them to tell items apart:
// - pop-up items: the item data roles RepresentedObjectRole and TagRole;
// - menu items (QAction): data() is the represented object, tag() the tag;
// - matrix cells (buttons): the properties "representedObject" and "tag".
namespace ControlAdditions {

inline constexpr int RepresentedObjectRole = Qt::UserRole;
inline constexpr int TagRole = Qt::UserRole + 1;

// ---- Represented objects and tags of menu items and cells --------------------

QVariant representedObject(const QAction* item);
void setRepresentedObject(QAction* item, const QVariant& object);
qint64 tag(const QAction* item);
void setTag(QAction* item, qint64 tag);

QVariant representedObject(const QAbstractButton* cell);
void setRepresentedObject(QAbstractButton* cell, const QVariant& object);
qint64 tag(const QAbstractButton* cell);
void setTag(QAbstractButton* cell, qint64 tag);
// Return and Enter press a button as Space does (no repeat while held);
// answers whether the key was taken.
bool clickOnReturn(QAbstractButton& button, const QKeyEvent& event);

// ---- Pop-up buttons -------------------------------------------------------------

// Removes, for each title in order, the first item with that title, if any;
// the button then shows its selected item.
void removeItemsWithTitles(QComboBox& popUp, const QStringList& titles);
// Selects the first item whose represented object equals the object; with
// no such item the selection is cleared.
void selectItemWithRepresentedObject(QComboBox& popUp, const QVariant& object);
// The index of the first item whose represented object is a string equal to
// the string, or -1.
int itemWithRepresentedString(const QComboBox& popUp, const QString& string);
// The width an item needs in a pop-up drawn by the desktop's style: its
// picture (with the gap after it) and its title.
int popUpItemWidth(const QComboBox& popUp, int index);
// The room a pop-up of the given width, drawn by the desktop's style, gives
// the chosen item's picture and title.
int nativePopUpTitleRoom(const QComboBox& popUp, int width);
// The room the pop-up as it stands gives its chosen item (its own drawing's
// for the application's pop-up button).
int popUpTitleRoom(const QComboBox& popUp);
// The narrowest width at which every item of the pop-up shows whole.
int popUpWidthFittingItems(const QComboBox& popUp);

// ---- Matrices of cells ---------------------------------------------------------------
//
// The cells of a matrix are the buttons of its group, in the group's order.

// Null for a null string; else the first cell whose represented object is a
// string equal to it (other represented objects are skipped), or null.
QAbstractButton* cellWithRepresentedString(const QButtonGroup& matrix, const QString& string);
// The first cell whose title equals the title, or null.
QAbstractButton* cellByTitle(const QButtonGroup& matrix, const QString& title);
// The cell's frame in its parent widget (where the matrix lays its cells
// out); the null rectangle for a cell that is not in the matrix.
QRect frameOfCell(const QButtonGroup& matrix, const QAbstractButton* cell);

// ---- Menus ---------------------------------------------------------------------------

// Appends a new item with that title, represented object and tag, and no
// action, shortcut or connection. The menu owns it.
QAction* addItemWithTitle(QMenu& menu, const QString& title, const QVariant& representedObject, qint64 tag);
QAction* addItemWithTitle(QMenu& menu, const QString& title, qint64 tag);
// Appends a copy of each item of the other menu, in order (submenus are
// copied whole); the other menu is unchanged. Choosing a copy triggers the
// original item, so the copy does what the original does.
void appendMenu(QMenu& menu, const QMenu& other);

// ---- Image browsers ------------------------------------------------------------------
//
// A browser keeps its title attributes as dictionaries (QVariantMap) in the
// view's properties named after the attribute keys below; each dictionary
// maps attribute names ("NSFont", "NSColor", ...) to values.

inline constexpr char cellsTitleAttributesKey[] = "IKImageBrowserCellsTitleAttributesKey";
inline constexpr char cellsHighlightedTitleAttributesKey[] = "IKImageBrowserCellsHighlightedTitleAttributesKey";

QVariantMap attributesForKey(const QAbstractItemView& browser, const char* attributeKey);
// Sets the dictionary's "NSFont" to the label font of 10 points. The size
// argument is not used: browser titles are always 10-point label font.
void setFontSize(QAbstractItemView& browser, double size, const char* attributeKey);
// Sets one entry of the dictionary stored under the attribute key.
void setCellsTitleAttribute(QAbstractItemView& browser, const char* attributeKey, const QVariant& value,
                            const QString& entryKey);
// The same for the cell-title attributes.
void setCellsTitleAttributeValue(QAbstractItemView& browser, const QVariant& value, const QString& entryKey);
// Selects exactly the row (-1, or a row the browser does not have, clears
// the selection) and makes it current. With `avoidDelegate` set no
// selection signal is sent, so whoever follows the selection hears nothing
// of this change.
void selectIndex(QAbstractItemView& browser, int index, bool avoidDelegate);

} // namespace ControlAdditions

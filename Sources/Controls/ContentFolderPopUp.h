#pragma once

#include "Sources/Environment/GXEnvironment.h"

#include <QVariant>

#include <functional>

class QComboBox;
class QMenu;

// Fills a picker's pop-up with the content folder list of GXEnvironment
// (the fixed folders, the categories, the user's remembered folder or files,
// "Custom Folder..."). Every item carries its represented object and tag in
// ControlAdditions' item roles; separators are the pop-up's own.
//
// The categories submenu (tag 100) is a menu the pop-up opens when its item
// is chosen. Choosing in the submenu calls the action when one was given;
// without one it selects the submenu's item and emits the pop-up's
// activated(), during which chosenRepresentedObject() answers the entry
// chosen in the submenu.
namespace ContentFolderPopUp {

// The pop-up, the chosen item's represented object and tag.
using Action = std::function<void(QComboBox& list, const QVariant& representedObject, int tag)>;

// Removes the pop-up's items, adds the list's, selects the first item and
// answers whether the pop-up holds an item. With an action, choosing any
// item (but the submenu's own) calls it.
bool importPaths(QComboBox& list, const GXEnvironment::ContentFolderRequest& request, Action action = {});
// The same with items already built.
bool fill(QComboBox& list, const QList<GXEnvironment::ContentFolderItem>& items, Action action = {});

// The categories submenu of the pop-up; null when it has none.
QMenu* submenu(const QComboBox& list);
// The represented object of the current choice: the submenu's entry while
// its choice is being announced, else the selected item's.
QVariant chosenRepresentedObject(const QComboBox& list);
// The tag of the selected item; 0 for none.
int selectedTag(const QComboBox& list);
// The index of the first item with the tag, or -1.
int indexOfTag(const QComboBox& list, int tag);

} // namespace ContentFolderPopUp

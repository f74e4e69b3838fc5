#pragma once

#include "Sources/Window/Document/GXCommandTarget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class GXWindowController;

// When each command of the document window's menus (the main menu, the
// canvas's context menu, the post-effect table's context menu) is available,
// and how its item reads: the window controller asks here first, through the
// commands router, each time a menu is about to show and before a shortcut
// fires. Everything is read anew from the canvas's selection, the window and
// the clipboard, except what the clipboard holds, which is read once per
// change of the clipboard. Main thread only.
class GXMenuValidation
{
public:
    explicit GXMenuValidation(GXWindowController& window) : m_window(window) {}

    // Whether `action` has a rule here; when it has, `state` holds the
    // item's enabling, title and check mark. `sender` is the item (its tag
    // chooses the page of switchContentPanel: and the section of
    // inspectorComboViewIndexMenuItem:).
    bool validate(const QByteArray& action, GXCommandState& state, const QObject* sender) const;
    static bool hasRule(const QByteArray& action);

    // ---- The clipboard as validation sees it ---------------------------------------
    //
    // The kind of layer whose style the clipboard holds: the first element of
    // the layer-style data, read through the bounded property-list reader,
    // when it is a layer archive (a dictionary).
    enum class StyleKind
    {
        None,
        Style2D,
        Style3D,
    };
    // Read at the first question after each change of the clipboard.
    static StyleKind clipboardStyleKind();
    static bool clipboardHasFormat(const QString& type);
    // How often the style data was read (for tests).
    static int clipboardStyleReadCount();

    // The row the post-effect table's context menu was opened on: its
    // "clickedRow" property when the menu set one, else its current row;
    // -1 for none.
    static constexpr const char* clickedRowProperty = "clickedRow";
    int effectTableClickedRow() const;

private:
    GXWindowController& m_window;
};

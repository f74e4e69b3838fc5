#pragma once

#include <QByteArray>
#include <QString>

class QObject;

// What a menu item shows of its command before it runs. A target that runs
// the command may change any of it; the title stays the item's own while
// empty, and a check mark is left alone while `checked` is Unchanged.
struct GXCommandState
{
    enum Check
    {
        Unchanged = -1,
        Off = 0,
        On = 1,
        Mixed = 2,
    };

    bool enabled = true;
    QString title;
    Check checked = Unchanged;
};

// Something that runs menu and shortcut commands by name ("copy:",
// "add2DLayer", "showInspectorPanel:"): a focused widget or one of its
// parents, a window controller, a document, the application delegate.
// The commands router asks each in turn; the first that answers true to
// `validateCommand` runs the command, and a command nobody answers for is
// disabled.
class GXCommandTarget
{
public:
    virtual ~GXCommandTarget() = default;

    // Whether this target runs `action`; when it does, it sets `state`
    // (enabled, title, check mark) for the item about to be shown or the
    // shortcut about to fire.
    virtual bool validateCommand(const QByteArray& action, GXCommandState& state) = 0;
    // Runs `action`; only called after `validateCommand` answered true with
    // the state enabled.
    virtual void performCommand(const QByteArray& action, QObject* sender) = 0;
};

#pragma once

#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QAction>
#include <QByteArray>

// Runs a window command as the commands router would: validated first, then
// performed with `sender`. False when the command is unknown or disabled.
inline bool runWindowCommand(GXWindowController& window, const QByteArray& action, QObject* sender)
{
    GXCommandState state;
    if (!window.validateCommand(action, state) || !state.enabled)
        return false;
    window.performCommand(action, sender);
    return true;
}

// The same from a menu item carrying `tag` (none when negative) and, when
// `checked`, a check mark.
inline bool runWindowCommand(GXWindowController& window, const QByteArray& action, int tag = -1, bool checked = false)
{
    QAction sender;
    sender.setCheckable(true);
    sender.setChecked(checked);
    if (tag >= 0)
        sender.setProperty(GXCommandsRouter::tagPropertyName, tag);
    return runWindowCommand(window, action, &sender);
}

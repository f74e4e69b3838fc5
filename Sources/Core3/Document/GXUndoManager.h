#pragma once

#include "Platform/Foundation/UndoManager.h"

#include <QtGlobal>

// The undo manager of every document. Besides undo it gives the document a
// cheap change stamp: every registration through prepareWithInvocationTarget()
// raises changeCount, undo and redo included (they register their inverses
// through the same call), so a reader that kept an earlier stamp knows that
// something changed since. The count only grows: saving and removing the undo
// actions leave it as it is.
class GXUndoManager : public UndoManager
{
    Q_OBJECT

public:
    explicit GXUndoManager(QObject* parent = nullptr);

    // Counts first, whether the registration is then kept, grouped, ignored
    // (registration disabled) or later discarded: the stamp marks that an
    // edit happened.
    void prepareWithInvocationTarget(QObject* target, std::function<void()> inverse) override;

    quint64 changeCount() const { return m_changeCount; }

private:
    // Main thread only, like the document, so a plain field.
    quint64 m_changeCount = 0;
};

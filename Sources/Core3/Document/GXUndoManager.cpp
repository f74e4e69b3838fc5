/*
 * Raises the change counter, then passes the registration on to the base class, moving the inverse
 * along.
 */
#include "Sources/Core3/Document/GXUndoManager.h"

#include <utility>

GXUndoManager::GXUndoManager(QObject* parent)
    : UndoManager(parent)
{
}

void GXUndoManager::prepareWithInvocationTarget(QObject* target, std::function<void()> inverse)
{
    ++m_changeCount;
    UndoManager::prepareWithInvocationTarget(target, std::move(inverse));
}

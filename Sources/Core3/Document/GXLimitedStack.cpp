/*
 * Keeps recency as position in one list, so the entry to drop is simply the last.
 */
#include "Sources/Core3/Document/GXLimitedStack.h"

void GXLimitedStack::touchObject(const QVariant& entry)
{
    if (!m_array.contains(entry))
        return;
    m_array.removeAll(entry);
    m_array.prepend(entry);
}

QVariant GXLimitedStack::pushAndPop(const QVariant& entry)
{
    if (m_array.contains(entry)) {
        touchObject(entry);
        return {};
    }
    m_array.prepend(entry);
    // With capacity 0 the entry just pushed comes straight back.
    if (static_cast<quint64>(m_array.size()) > m_stackSize)
        return m_array.takeLast();
    return {};
}

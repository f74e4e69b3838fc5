#pragma once

#include <QList>
#include <QVariant>

// A most-recently-used list of bounded length: pushing an entry puts it in
// front and, when the list grows beyond its capacity, hands back the entry
// that fell off the end. Entries are compared by equality.
class GXLimitedStack
{
public:
    GXLimitedStack() = default;
    ~GXLimitedStack() { clear(); }

    // Every equal entry is removed and the entry goes in front; nothing
    // happens when the list holds no equal entry.
    void touchObject(const QVariant& entry);
    // An entry already listed is touched and nothing is returned; otherwise
    // it goes in front, and the last entry comes back when the list has grown
    // beyond its capacity (one entry at most, also after the capacity shrank).
    QVariant pushAndPop(const QVariant& entry);
    void clear() { m_array.clear(); }

    quint64 stackSize() const { return m_stackSize; }
    void setStackSize(quint64 size) { m_stackSize = size; }

    // Most recently used first.
    const QVariantList& array() const { return m_array; }

private:
    QVariantList m_array;
    quint64 m_stackSize = 10;
};

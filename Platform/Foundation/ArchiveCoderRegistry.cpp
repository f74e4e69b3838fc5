/*
 * Keeps coders in two hashes, one by archived class name for reading and one by value type for
 * writing, both behind one read-write lock. The first call that needs the table fills it with the
 * standard coders, so coders passed to add() come after them and take precedence. Lookups hand out
 * shared pointers, so a coder in use stays alive when another thread replaces it.
 */
#include "Platform/Foundation/ArchiveCoderRegistry.h"

#include "Platform/Foundation/StandardArchiveCoders.h"

#include <QHash>
#include <QList>
#include <QReadWriteLock>

namespace ArchiveCoderRegistry {

namespace {

struct Table
{
    QReadWriteLock lock;
    QHash<QString, std::shared_ptr<const ArchiveCoder>> readers;
    // Per type id, latest registration first.
    QHash<int, QList<std::shared_ptr<const ArchiveCoder>>> writers;

    // Takes no lock itself: add() holds the write lock, and table() calls this before another
    // thread can reach the table.
    void insert(ArchiveCoder coder)
    {
        auto shared = std::make_shared<const ArchiveCoder>(std::move(coder));
        if (shared->decode) {
            readers.insert(shared->className, shared);
            for (const QString& name : shared->alsoDecodes)
                readers.insert(name, shared);
        }
        if (shared->encode && shared->type.isValid()) {
            QList<std::shared_ptr<const ArchiveCoder>>& list = writers[shared->type.id()];
            // Coders of the same type with other class names stay as fallbacks: adding A, B, then
            // A again leaves A, B.
            list.removeIf([&](const auto& other) { return other->className == shared->className; });
            list.prepend(shared);
        }
    }
};

Table& table()
{
    static Table* instance = [] {
        // Not deleted, so lookups made during static destruction still find it.
        auto* created = new Table;
        for (ArchiveCoder& coder : StandardArchiveCoders::all())
            created->insert(std::move(coder));
        return created;
    }();
    return *instance;
}

} // namespace

void add(ArchiveCoder coder)
{
    Table& t = table();
    QWriteLocker locker(&t.lock);
    t.insert(std::move(coder));
}

std::shared_ptr<const ArchiveCoder> writerFor(const QVariant& value)
{
    Table& t = table();
    QReadLocker locker(&t.lock);
    const auto it = t.writers.constFind(value.metaType().id());
    if (it == t.writers.cend())
        return nullptr;
    for (const auto& coder : *it) {
        // `accepts` runs under the read lock, so it must not call add(), which would wait for that
        // lock.
        if (!coder->accepts || coder->accepts(value))
            return coder;
    }
    return nullptr;
}

std::shared_ptr<const ArchiveCoder> readerFor(const QString& className)
{
    Table& t = table();
    QReadLocker locker(&t.lock);
    return t.readers.value(className);
}

QStringList readableClassNames()
{
    Table& t = table();
    QReadLocker locker(&t.lock);
    QStringList names = t.readers.keys();
    names.sort();
    return names;
}

QStringList classChain(const ArchiveCoder& coder)
{
    if (!coder.classes.isEmpty())
        return coder.classes;
    return {coder.className, QStringLiteral("NSObject")};
}

bool isInlineNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace ArchiveCoderRegistry

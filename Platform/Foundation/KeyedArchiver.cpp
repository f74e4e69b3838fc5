/*
 * Flattens a QVariant tree into the object table of a keyed archive. One KeyedArchiverState serves
 * one archive: its encode appends objects and returns their indices as UIDs, and coders call back
 * into it through ArchiveEncoder for their members, so the recursion runs through both classes. An
 * error does not unwind the recursion. The first one stays in the state, later encodes return the
 * null reference, and archivedPropertyList reports the failure at the end.
 */
#include "Platform/Foundation/KeyedArchiver.h"

#include "Platform/Foundation/ArchiveCoderRegistry.h"

#include <QHash>
#include <QStringList>

// The whole encoding of one archive: the object table being built and the
// first error a coder reported.
class KeyedArchiverState
{
public:
    // A coder that encodes itself again and again would otherwise recurse
    // until the stack ends.
    static constexpr int kMaxDepth = 256;

    // "$null" holds index 0, so PlistUid{0} can mean "no object" and real objects start at 1.
    QVariantList objects{QStringLiteral("$null")};
    QString error;

    // Keeps the first message, because later ones may only follow from it.
    void fail(const QString& message)
    {
        if (error.isEmpty())
            error = message;
    }

    // Returns the index of the value in the table. In a fresh table a root record takes 1, its
    // class record 2 and its first newly added member 3.
    PlistUid encode(const QVariant& input)
    {
        if (!error.isEmpty() || !input.isValid())
            return PlistUid{0};
        QVariant value = input;
        if (value.metaType().id() == QMetaType::QStringList)
            value = QVariant(value.toList());
        else if (value.metaType().id() == QMetaType::QVariantHash)
            value = QVariant(value.toMap());

        switch (value.metaType().id()) {
        case QMetaType::QString: {
            // Equal strings are one object, as the platform's archiver keeps
            // one object per string instance.
            const QString text = value.toString();
            const auto it = m_strings.constFind(text);
            if (it != m_strings.cend())
                return PlistUid{*it};
            const quint64 index = append(text);
            m_strings.insert(text, index);
            return PlistUid{index};
        }
        // Unlike strings, data and numbers are not looked up first: two equal byte arrays take two
        // entries.
        case QMetaType::QByteArray:
            return PlistUid{append(value)};
        default:
            if (ArchiveCoderRegistry::isInlineNumber(value))
                return PlistUid{append(value)};
            break;
        }

        // The shared pointer keeps the coder alive through the nested encoding, even if another
        // registration replaces it in the registry meanwhile.
        const std::shared_ptr<const ArchiveCoder> coder = ArchiveCoderRegistry::writerFor(value);
        if (!coder) {
            fail(QStringLiteral("no archive coder for values of type %1")
                     .arg(QString::fromLatin1(value.metaType().name())));
            return PlistUid{0};
        }
        // Strings, data and numbers have returned by now, so only objects with a coder count as
        // levels: depths 0 to 255 pass.
        if (m_depth >= kMaxDepth) {
            fail(QStringLiteral("objects nested deeper than %1 levels").arg(kMaxDepth));
            return PlistUid{0};
        }
        // The object takes its place before its members, as in the
        // platform's archives.
        const quint64 index = append(QVariant());
        QVariantMap record;
        record.insert(QStringLiteral("$class"), QVariant::fromValue(classReference(*coder)));
        ++m_depth;
        ArchiveEncoder encoder(*this, record);
        coder->encode(value, encoder);
        --m_depth;
        // The record is built apart and stored by index, because members appended meanwhile may
        // reallocate the list and would invalidate a reference into it.
        objects[qsizetype(index)] = record;
        return PlistUid{index};
    }

private:
    quint64 append(const QVariant& value)
    {
        objects.append(value);
        return quint64(objects.size() - 1);
    }

    // Writes each class name once per archive; a second object of the class gets the index of the
    // existing record.
    PlistUid classReference(const ArchiveCoder& coder)
    {
        const auto it = m_classes.constFind(coder.className);
        if (it != m_classes.cend())
            return PlistUid{*it};
        QVariantMap record;
        record.insert(QStringLiteral("$classname"), coder.className);
        record.insert(QStringLiteral("$classes"), QVariant(ArchiveCoderRegistry::classChain(coder)).toList());
        const quint64 index = append(record);
        m_classes.insert(coder.className, index);
        return PlistUid{index};
    }

    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    int m_depth = 0;
};

namespace {

bool isReservedKey(const QString& key)
{
    // "$class" and the archive's own entries begin with '$'.
    return key.startsWith(QLatin1Char('$'));
}

} // namespace

// An invalid value still writes its key, pointing at "$null".
void ArchiveEncoder::encodeObject(const QString& key, const QVariant& value)
{
    // Checked before encoding, so a refused key adds nothing to the object table.
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    m_record.insert(key, QVariant::fromValue(m_state.encode(value)));
}

// Invalid elements become references to "$null", so the list keeps its length and positions.
void ArchiveEncoder::encodeObjectList(const QString& key, const QVariantList& values)
{
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    QVariantList references;
    references.reserve(values.size());
    for (const QVariant& value : values)
        references.append(QVariant::fromValue(m_state.encode(value)));
    m_record.insert(key, references);
}

// Scalars go straight into the record and take no entry in the object table.
void ArchiveEncoder::encodeInt(const QString& key, qint64 value)
{
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    m_record.insert(key, value);
}

void ArchiveEncoder::encodeDouble(const QString& key, double value)
{
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    m_record.insert(key, value);
}

void ArchiveEncoder::encodeBool(const QString& key, bool value)
{
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    m_record.insert(key, value);
}

void ArchiveEncoder::encodeBytes(const QString& key, const QByteArray& value)
{
    if (isReservedKey(key))
        return fail(QStringLiteral("archive key \"%1\" is reserved").arg(key));
    m_record.insert(key, value);
}

void ArchiveEncoder::fail(const QString& message)
{
    m_state.fail(message);
}

void KeyedArchiver::registerCoder(ArchiveCoder coder)
{
    ArchiveCoderRegistry::add(std::move(coder));
}

Result<QVariant> KeyedArchiver::archivedPropertyList(const QVariant& root)
{
    KeyedArchiverState state;
    const PlistUid top = state.encode(root);
    // After an error the table may hold placeholder references, so it must not be handed out.
    if (!state.error.isEmpty())
        return Result<QVariant>::failure(QStringLiteral("keyed archive: ") + state.error);
    QVariantMap archive;
    archive.insert(QStringLiteral("$version"), qint64(100000));
    archive.insert(QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver"));
    archive.insert(QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), QVariant::fromValue(top)}});
    archive.insert(QStringLiteral("$objects"), state.objects);
    return QVariant(archive);
}

Result<QByteArray> KeyedArchiver::archivedData(const QVariant& root, PropertyList::Format format)
{
    const Result<QVariant> archive = archivedPropertyList(root);
    // The error already carries the "keyed archive: " prefix.
    if (!archive)
        return Result<QByteArray>::failure(archive.error());
    return PropertyList::write(*archive, format);
}

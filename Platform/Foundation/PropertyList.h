#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// An object reference inside a binary property list. Only keyed archives use
// it; it is kept as its own type so that a keyed archive read as a plain
// property list and written back stays a keyed archive.
struct PlistUid
{
    quint64 value = 0;

    friend bool operator==(const PlistUid& a, const PlistUid& b) { return a.value == b.value; }
    friend bool operator!=(const PlistUid& a, const PlistUid& b) { return a.value != b.value; }
};
Q_DECLARE_METATYPE(PlistUid)

// Bounds on what a reader accepts.
struct PropertyListLimits
{
    // Larger than any document, pasteboard payload or archive the
    // application writes, small enough to refuse a hostile file early.
    qsizetype maxBytes = qsizetype(256) * 1024 * 1024;
    // Nesting of arrays and dictionaries.
    int maxDepth = 256;
    // Values of the whole tree, counted as they are produced (a binary
    // list may refer to one object many times; each use counts).
    qint64 maxElements = 20'000'000;
};

// Property lists (XML and binary) to and from QVariant.
//
//   dictionary -> QVariantMap          array   -> QVariantList
//   string     -> QString              integer -> qint64 (quint64 above INT64_MAX)
//   real       -> double               boolean -> bool
//   date       -> QDateTime (UTC)      data    -> QByteArray
//   UID        -> PlistUid
//
// Writing also accepts the other Qt integer types, float, QStringList and
// QVariantHash; any other type is an error rather than a silently dropped
// value. Dates keep milliseconds in the binary form and whole seconds in XML,
// the precision of that format. XML is written without a document type and
// refuses text that XML cannot carry (most control characters).
//
// Reading never trusts the input: size, nesting depth and element count are
// bounded, entity declarations and references are refused, nothing outside
// is fetched, and a malformed document gives an error message.
class PropertyList
{
public:
    enum class Format { Xml, Binary };

    using Limits = PropertyListLimits;

    // Detects the format from the first bytes ("bplist00" or XML).
    static Result<QVariant> read(const QByteArray& data, const Limits& limits = {});
    static Result<QVariant> readXml(const QByteArray& data, const Limits& limits = {});
    static Result<QVariant> readBinary(const QByteArray& data, const Limits& limits = {});

    // Reads a whole file, refusing one larger than limits.maxBytes before
    // reading it.
    static Result<QVariant> readFile(const QString& path, const Limits& limits = {});

    static Result<QByteArray> write(const QVariant& value, Format format);
    static Result<QByteArray> writeXml(const QVariant& value) { return write(value, Format::Xml); }
    static Result<QByteArray> writeBinary(const QVariant& value) { return write(value, Format::Binary); }

    // Writes beside the file and then replaces it, so that a failure never
    // leaves half a file.
    static Status writeFile(const QString& path, const QVariant& value, Format format);

    static bool isBinary(const QByteArray& data);
};

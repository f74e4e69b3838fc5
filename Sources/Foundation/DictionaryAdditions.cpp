#include "Sources/Foundation/DictionaryAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Below the property-list reader's own nesting bound, so that the cleaned
// list is never refused for its depth.
constexpr int kMaxDepth = 200;

// The tolerant reader walks the XML document once and writes a clean XML
// property list of what it could read; the property-list reader then turns
// that into values. A value it cannot read costs that value alone.
class TolerantPlistCleaner
{
public:
    explicit TolerantPlistCleaner(QIODevice* device, QString source) : m_reader(device), m_source(std::move(source)) {}

    Result<QByteArray> run()
    {
        int dictionaries = 0;
        std::optional<QByteArray> top;
        if (m_reader.readNextStartElement()) {
            if (m_reader.name() == QLatin1String("plist")) {
                // Only "dict" children of the root "plist" count.
                while (m_reader.readNextStartElement()) {
                    if (m_reader.name() == QLatin1String("dict")) {
                        ++dictionaries;
                        if (dictionaries == 1)
                            top = dictionary(0);
                        else
                            m_reader.skipCurrentElement();
                    } else {
                        m_reader.skipCurrentElement();
                    }
                }
            } else {
                m_reader.skipCurrentElement();
            }
        }
        // The whole document must be well-formed, not just the part read.
        while (!m_reader.atEnd())
            m_reader.readNext();
        if (m_reader.hasError()) {
            const QString message = QStringLiteral("%1 (line %2, column %3)")
                                        .arg(m_reader.errorString())
                                        .arg(m_reader.lineNumber())
                                        .arg(m_reader.columnNumber());
            qCWarning(lcFoundation).noquote() << message;
            return Result<QByteArray>::failure(QStringLiteral("%1 is not a readable XML document: %2").arg(m_source, message));
        }
        if (dictionaries != 1 || !top) {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Malformed plist at  %1. It has %2 top level dictionaries.").arg(m_source).arg(dictionaries);
            return Result<QByteArray>::failure(
                QStringLiteral("%1 does not hold exactly one top-level dictionary (it has %2).").arg(m_source).arg(dictionaries));
        }
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + *top
            + QByteArrayLiteral("</plist>\n");
    }

private:
    // A child of a dictionary or array: an element (the reader stands on
    // its start) or a run of text that is not only white space.
    enum class Child { Element, Text, End };

    Child nextChild()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                return Child::Element;
            case QXmlStreamReader::EndElement:
                return Child::End;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return Child::Text;
                break;
            default: // comments and processing instructions are not values
                break;
            }
        }
        return Child::End;
    }

    // The reader stands on the start of a "dict"; leaves it on its end.
    QByteArray dictionary(int depth)
    {
        // Later entries replace earlier ones of the same key, in place.
        std::vector<std::pair<QString, QByteArray>> entries;
        std::optional<QString> key;
        bool skipValue = false;
        bool expectKey = true;
        for (Child child = nextChild(); child != Child::End; child = nextChild()) {
            const QString name = child == Child::Element ? m_reader.name().toString() : QString();
            if (expectKey) {
                expectKey = false;
                if (child == Child::Element && name == QLatin1String("key")) {
                    key = m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    skipValue = false;
                } else {
                    qCWarning(lcFoundation).noquote() << QStringLiteral("Dictionary key is not found: %1").arg(name);
                    if (child == Child::Element)
                        m_reader.skipCurrentElement();
                    key.reset();
                    skipValue = true;
                }
                continue;
            }
            expectKey = true;
            if (skipValue || child != Child::Element) {
                if (!skipValue && key)
                    qCWarning(lcFoundation).noquote()
                        << QStringLiteral("Could not read value of type %1 for key %2").arg(name, *key);
                if (child == Child::Element)
                    m_reader.skipCurrentElement();
                continue;
            }
            std::optional<QByteArray> converted = value(depth + 1);
            if (!converted) {
                qCWarning(lcFoundation).noquote()
                    << QStringLiteral("Could not read value of type %1 for key %2").arg(name, *key);
                continue;
            }
            auto existing = std::find_if(entries.begin(), entries.end(),
                                         [&](const auto& entry) { return entry.first == *key; });
            if (existing != entries.end())
                existing->second = std::move(*converted);
            else
                entries.emplace_back(*key, std::move(*converted));
        }
        // A last key without its value is ignored.
        QByteArray xml = QByteArrayLiteral("<dict>");
        for (const auto& [entryKey, entryValue] : entries)
            xml += QByteArrayLiteral("<key>") + escaped(entryKey) + QByteArrayLiteral("</key>") + entryValue;
        xml += QByteArrayLiteral("</dict>");
        return xml;
    }

    // The reader stands on the start of an "array"; leaves it on its end.
    QByteArray array(int depth)
    {
        QByteArray xml = QByteArrayLiteral("<array>");
        for (Child child = nextChild(); child != Child::End; child = nextChild()) {
            if (child != Child::Element)
                continue;
            if (std::optional<QByteArray> converted = value(depth + 1))
                xml += *converted;
        }
        xml += QByteArrayLiteral("</array>");
        return xml;
    }

    // The reader stands on the start of a value element; leaves it on its
    // end. Nothing for a value that cannot be read.
    std::optional<QByteArray> value(int depth)
    {
        const QStringView name = m_reader.name();
        if (depth > kMaxDepth) {
            m_reader.skipCurrentElement();
            return std::nullopt;
        }
        if (name == QLatin1String("dict"))
            return dictionary(depth);
        if (name == QLatin1String("array"))
            return array(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const QByteArray xml = '<' + name.toUtf8() + "/>";
            m_reader.skipCurrentElement();
            return xml;
        }
        if (name != QLatin1String("string") && name != QLatin1String("date") && name != QLatin1String("integer")
            && name != QLatin1String("real")) {
            m_reader.skipCurrentElement();
            return std::nullopt;
        }
        const QString tag = name.toString();
        const QString text = m_reader.readElementText(QXmlStreamReader::IncludeChildElements);
        std::optional<QByteArray> content;
        if (tag == QLatin1String("string"))
            content = escaped(text);
        else if (tag == QLatin1String("integer"))
            content = QByteArray::number(leadingInteger(text));
        else if (tag == QLatin1String("real"))
            content = leadingReal(text);
        else
            content = date(text);
        if (!content)
            return std::nullopt;
        const QByteArray element = tag.toLatin1();
        return '<' + element + '>' + *content + "</" + element + '>';
    }

    static QByteArray escaped(const QString& text)
    {
        QString xml = text.toHtmlEscaped();
        // Keep carriage returns through the second XML parse.
        xml.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
        return xml.toUtf8();
    }

    // Leading white space, a sign and digits; anything after them is
    // ignored, no digits read as 0, and the value saturates at the ends of
    // the 64-bit range.
    static qint64 leadingInteger(const QString& text)
    {
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        bool negative = false;
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            negative = text.at(i) == QLatin1Char('-');
            ++i;
        }
        quint64 magnitude = 0;
        const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                       : quint64(std::numeric_limits<qint64>::max());
        for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
            const unsigned digit = text.at(i).unicode() - '0';
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        }
        if (negative)
            return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
        return qint64(magnitude);
    }

    // The number at the start of the text (0 when there is none). A number
    // too large for a double cannot be written back and is not read.
    static std::optional<QByteArray> leadingReal(const QString& text)
    {
        static const QRegularExpression number(
            QStringLiteral("^\\s*([+-]?)((?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
        const QRegularExpressionMatch match = number.match(text);
        if (!match.hasMatch())
            return QByteArrayLiteral("0");
        const QByteArray digits = match.captured(1).toLatin1() + match.captured(2).toLatin1();
        // The C locale's reading: overflow gives infinity, underflow 0 or a
        // subnormal, as the platform's reading of a real does.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const double parsed = strtod_l(digits.constData(), nullptr, cLocale);
        if (!std::isfinite(parsed))
            return std::nullopt;
        return QByteArray::number(parsed, 'g', 17);
    }

    // "yyyy-MM-dd HH:mm:ss ±hhmm"; other forms give nothing.
    static std::optional<QByteArray> date(const QString& text)
    {
        static const QRegularExpression form(
            QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) ([+-])([0-9]{2})([0-9]{2})$"));
        const QRegularExpressionMatch match = form.match(text.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        auto field = [&](int index) { return match.captured(index).toInt(); };
        const QDate day(field(1), field(2), field(3));
        const QTime time(field(4), field(5), field(6));
        const int offsetMinutes = field(8) * 60 + field(9);
        if (!day.isValid() || !time.isValid() || field(8) > 23 || field(9) > 59)
            return std::nullopt;
        const int sign = match.captured(7) == QLatin1String("-") ? -1 : 1;
        const QDateTime utc = QDateTime(day, time, Qt::UTC).addSecs(-qint64(sign) * offsetMinutes * 60);
        if (!utc.isValid() || utc.date().year() < 1 || utc.date().year() > 9999)
            return std::nullopt;
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1();
    }

    QXmlStreamReader m_reader;
    QString m_source;
};

} // namespace

namespace DictionaryAdditions {

Result<QVariantMap> safeDictionaryWithContentsOfFile(const QString& path)
{
    if (path.isEmpty())
        return Result<QVariantMap>::failure(QStringLiteral("No property-list file was given."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation).noquote() << file.errorString();
        return Result<QVariantMap>::failure(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    const PropertyList::Limits limits;
    if (file.size() > limits.maxBytes)
        return Result<QVariantMap>::failure(QStringLiteral("%1 is too large to be a property list.").arg(path));

    Result<QByteArray> cleaned = TolerantPlistCleaner(&file, path).run();
    if (!cleaned)
        return Result<QVariantMap>::failure(cleaned.error());
    Result<QVariant> parsed = PropertyList::readXml(*cleaned, limits);
    if (!parsed)
        return Result<QVariantMap>::failure(QStringLiteral("Cannot read %1: %2").arg(path, parsed.error()));
    if (parsed->metaType() != QMetaType::fromType<QVariantMap>())
        return Result<QVariantMap>::failure(QStringLiteral("%1 does not hold a dictionary.").arg(path));
    return parsed->toMap();
}

Result<QVariantMap> safeDictionaryWithContentsOfURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return Result<QVariantMap>::failure(QStringLiteral("%1 is not a local file.").arg(url.toDisplayString()));
    return safeDictionaryWithContentsOfFile(url.toLocalFile());
}

void addEntriesFromDictionary(QVariantMap& receiver, const QVariant& other)
{
    if (other.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap entries = other.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            receiver.insert(it.key(), it.value());
    } else if (other.metaType() == QMetaType::fromType<QVariantHash>()) {
        const QVariantHash entries = other.toHash();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            receiver.insert(it.key(), it.value());
    }
}

void delta(const QVariantMap& receiver, const QVariantMap& other, QVariantMap& result, const QString& prefixKey)
{
    for (auto it = receiver.cbegin(); it != receiver.cend(); ++it) {
        const auto found = other.constFind(it.key());
        if (found == other.cend())
            continue;
        const QVariant& mine = it.value();
        const QVariant& theirs = found.value();
        if (mine == theirs)
            continue;
        const QString path = prefixKey + QLatin1Char('.') + it.key();
        const QMetaType mapType = QMetaType::fromType<QVariantMap>();
        // A dictionary compared with something that is not one has no keys
        // to descend into: it differs as a whole.
        if (mine.metaType() == mapType && theirs.metaType() == mapType)
            delta(mine.toMap(), theirs.toMap(), result, path);
        else
            result.insert(path, QVariantList{mine, theirs});
    }
}

} // namespace DictionaryAdditions

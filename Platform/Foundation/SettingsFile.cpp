/*
 * Converts INI text into a settings map and back, and registers both directions with QSettings as
 * a custom format. Reading goes from checks on the whole input to lines, then to unescaping keys
 * and values, and last to typing each text by its "@" prefix; writing runs the same stages the
 * other way. What the writer escapes is what the reader undoes, so a change on one side needs its
 * match on the other. An error ends the whole read or write, and no partial result is handed out.
 */
#include "Platform/Foundation/SettingsFile.h"

#include "Platform/Foundation/DeviceReading.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace SettingsFile {

namespace {

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

int octValue(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

// ---- Keys ----

// Letters, digits, '_', '-' and '.' stand as they are; '/' is written '\',
// other characters "%XX" or "%UXXXX".
void appendEscapedKey(const QString& key, QByteArray& out)
{
    static const char hex[] = "0123456789ABCDEF";
    // Works on UTF-16 units, not whole characters: one outside the basic plane goes out as two
    // "%U" escapes, and unescapedKey joins the halves again by appending them in order.
    for (const QChar qch : key) {
        uint ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            // Each hex digit is four bits: 0xE9 gives 14 and 9, so "%E9". '%' itself becomes "%25"
            // and so cannot start an escape when read; '=' becomes "%3D", which lets the reader
            // end the key at the first '='.
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            out += hex[(ch >> 12) & 0xF];
            out += hex[(ch >> 8) & 0xF];
            out += hex[(ch >> 4) & 0xF];
            out += hex[ch & 0xF];
        }
    }
}

// An escape that does not decode stands as written.
QString unescapedKey(const QByteArray& text)
{
    const QString decoded = QString::fromUtf8(text);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            // The '%' alone is consumed and what follows is read again as ordinary text, so "%zz"
            // comes out as "%zz". The section name "%General" gets through unchanged this way,
            // which read() depends on.
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// ---- Values ----

struct Unescaped
{
    QString single;
    QStringList list;
    bool isList = false;
    bool quoteLeftOpen = false;
};

// Whatever stands before limit stays, blanks included: the caller sets it behind the last escape
// or quoted part, whose blanks must survive.
void chopTrailingBlanks(QString& text, qsizetype limit)
{
    qsizetype end = text.size();
    while (end > limit && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    text.truncate(end);
}

// The value text after '=': C escapes, quoted parts, and commas (outside
// quotes) that make it a list. Blanks around unquoted parts go.
Unescaped unescapedValue(const QByteArray& text)
{
    static const char simpleEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                            {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                            {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Unescaped result;
    QString& current = result.single;
    bool inQuotes = false;
    bool currentQuoted = false;
    const qsizetype size = text.size();
    qsizetype i = 0;

    auto skipBlanks = [&] {
        while (i < size && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = current.size();
    bool chopAtEnd = true;
    while (i < size) {
        const char ch = text.at(i);
        if (ch == '\\') {
            ++i;
            if (i >= size)
                break;
            const char escape = text.at(i++);
            bool simple = false;
            for (const auto& code : simpleEscapes) {
                if (escape == code[0]) {
                    current += QLatin1Char(code[1]);
                    simple = true;
                    break;
                }
            }
            if (!simple) {
                const bool isHex = escape == 'x' && i < size && hexValue(text.at(i)) >= 0;
                const int base = isHex ? 16 : 8;
                if (isHex || octValue(escape) >= 0) {
                    // For octal the character after the backslash is already the first digit, for
                    // hex it is the 'x', hence the two starting values: \101 runs 1, 8, 65 and
                    // \x41 runs 0, 4, 65, both 'A'.
                    char16_t value = isHex ? 0 : char16_t(octValue(escape));
                    int digit = 0;
                    // Takes as many digits as follow, with no upper count, and keeps the low 16
                    // bits. This is why the writer escapes a hex digit that comes right after a
                    // numeric escape.
                    while (i < size && (digit = base == 16 ? hexValue(text.at(i)) : octValue(text.at(i))) >= 0) {
                        value = char16_t(value * base + digit);
                        ++i;
                    }
                    current += QChar(value);
                    if (i >= size)
                        chopAtEnd = false;
                } else if (escape == '\n' || escape == '\r') {
                    // An escaped line end continues the value on the next line.
                    if (i < size && (text.at(i) == '\n' || text.at(i) == '\r') && text.at(i) != escape)
                        ++i;
                }
                // Any other escaped character is left out.
            }
            // Puts what the escape produced out of reach of the trimming: a value of a, \t and two
            // spaces keeps the tab and loses the spaces.
            chopLimit = current.size();
            continue;
        }
        if (ch == '"') {
            ++i;
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = current.size();
            }
            continue;
        }
        if (ch == ',' && !inQuotes) {
            // Beyond the limit the line is refused anyway: stop collecting.
            if (result.list.size() > kMaxListElements)
                break;
            if (!currentQuoted)
                chopTrailingBlanks(current, chopLimit);
            result.isList = true;
            result.list.append(current);
            current.clear();
            currentQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
            continue;
        }
        // Starts one past i so that a comma inside quotes, which reaches this point, is consumed
        // too and the loop moves on. The three stop characters are ASCII, so a run is not cut
        // inside a UTF-8 sequence.
        qsizetype end = i + 1;
        while (end < size && text.at(end) != '\\' && text.at(end) != '"' && text.at(end) != ',')
            ++end;
        current += QString::fromUtf8(text.constData() + i, end - i);
        i = end;
    }
    if (!currentQuoted && chopAtEnd)
        chopTrailingBlanks(current, chopLimit);
    if (result.isList) {
        result.list.append(current);
        current.clear();
    }
    result.quoteLeftOpen = inQuotes;
    return result;
}

const QString kByteArrayPrefix = QStringLiteral("@ByteArray(");
const QString kStringPrefix = QStringLiteral("@String(");
const QString kInvalid = QStringLiteral("@Invalid()");
// Kinds that only Qt's variant deserialisation reads; the settings store
// never writes them.
const QStringList kForeignPrefixes = {QStringLiteral("@Variant("), QStringLiteral("@DateTime("),
                                      QStringLiteral("@Rect("), QStringLiteral("@Size("), QStringLiteral("@Point(")};

// One value (or list element) as the settings store reads it.
Result<QVariant> elementValue(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return QVariant(text);
    // The writer doubles a leading '@' of plain text, so "@@Invalid()" is the text "@Invalid()"
    // and not the marker for no value.
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.mid(1));
    if (text == kInvalid)
        return QVariant();
    const bool closed = text.endsWith(QLatin1Char(')'));
    if (text.startsWith(kByteArrayPrefix)) {
        if (!closed)
            return Result<QVariant>::failure(QStringLiteral("data cut short"));
        // The prefix has 11 characters, so "@ByteArray(ab)" with its 14 leaves 14 - 11 - 1 = 2.
        // The prefix ends in '(' and closed demands a ')', so the length cannot go below zero.
        const QStringView inner = QStringView(text).sliced(kByteArrayPrefix.size(), text.size() - kByteArrayPrefix.size() - 1);
        QByteArray bytes;
        bytes.reserve(inner.size());
        for (const QChar ch : inner) {
            if (ch.unicode() > 0xFF)
                return Result<QVariant>::failure(QStringLiteral("data holding a character above 0xFF"));
            bytes += char(ch.unicode());
        }
        return QVariant(bytes);
    }
    if (text.startsWith(kStringPrefix)) {
        if (!closed)
            return Result<QVariant>::failure(QStringLiteral("text cut short"));
        return QVariant(text.mid(kStringPrefix.size(), text.size() - kStringPrefix.size() - 1));
    }
    for (const QString& prefix : kForeignPrefixes) {
        if (text.startsWith(prefix))
            return Result<QVariant>::failure(QStringLiteral("a value of the kind %1…)").arg(prefix));
    }
    return QVariant(text);
}

// Settles the faults of the whole value, an open quote or too long a list, before typing its
// elements. A list that unescapedValue stopped collecting is still longer than the limit, which
// the size test relies on. Elements that are all strings make a QStringList; otherwise a
// QVariantList keeps the type of each.
Result<QVariant> lineValue(const QByteArray& text)
{
    const Unescaped unescaped = unescapedValue(text);
    if (unescaped.quoteLeftOpen)
        return Result<QVariant>::failure(QStringLiteral("a quote left open"));
    if (!unescaped.isList)
        return elementValue(unescaped.single);
    if (unescaped.list.size() > kMaxListElements)
        return Result<QVariant>::failure(QStringLiteral("a list of more than %1 elements").arg(kMaxListElements));
    QVariantList elements;
    bool allText = true;
    for (const QString& element : unescaped.list) {
        Result<QVariant> value = elementValue(element);
        if (!value)
            return value;
        allText = allText && value->typeId() == QMetaType::QString;
        elements.append(*value);
    }
    if (!allText)
        return QVariant(elements);
    QStringList strings;
    for (const QVariant& element : std::as_const(elements))
        strings.append(element.toString());
    return QVariant(strings);
}

// Blanks and line ends Qt's writer leaves as they are; every other control
// character it escapes.
std::optional<QString> binaryFault(const QByteArray& text)
{
    for (const char ch : text) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // count as a control character.
        const auto byte = uchar(ch);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return QStringLiteral("the control character 0x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    // Stateless makes the decoder report a sequence cut off at the end of the text as an error
    // instead of waiting for more input. The decoded text is thrown away; the error flag is what
    // counts.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder.decode(text));
    if (decoder.hasError())
        return QStringLiteral("text that is not UTF-8");
    return std::nullopt;
}

QByteArray trimmedBlanks(const QByteArray& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == ' ' || text.at(start) == '\t' || text.at(start) == '\r'))
        ++start;
    while (end > start && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t' || text.at(end - 1) == '\r'))
        --end;
    return text.sliced(start, end - start);
}

// A line ends with an escaped line end when it ends with an odd number of
// backslashes.
bool continues(const QByteArray& line)
{
    qsizetype count = 0;
    for (qsizetype i = line.size() - 1; i >= 0 && line.at(i) == '\\'; --i)
        ++count;
    return count % 2 == 1;
}

// ---- Writing ----

// A half of a surrogate pair without its other half has no UTF-8 form: it is
// written as an escape, which reads back as the same character.
bool isLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar ch = text.at(i);
    if (ch.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (ch.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

// Escapes one piece of text and decides at its end whether it needs quotes. Ordinary characters
// are gathered into runs and encoded as UTF-8 when an escape or the end interrupts them; data is
// written byte by byte instead. A flush has to come before each escape, or the escape would land
// in front of the text that precedes it.
void appendEscapedText(const QString& text, QByteArray& out)
{
    const bool asData = text.startsWith(kByteArrayPrefix) || text.startsWith(QLatin1String("@Variant("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    qsizetype runStart = -1; // characters written as UTF-8 are encoded per run
    auto flush = [&](qsizetype end) {
        if (runStart >= 0)
            out += QByteArray(toUtf8(QStringView(text).sliced(runStart, end - runStart)));
        runStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // "\x41" followed by "B" would read as one escape.
        if (escapeNextIfDigit && isHexDigit(ch)) {
            // The flag stays set after this escape, because the next digit could extend it as
            // well: NUL, '1', '2' is written \0\x31\x32.
            flush(i);
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        const char* escape = nullptr;
        switch (ch) {
        case '\0':
            escape = "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': escape = "\\a"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        case '\v': escape = "\\v"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: break;
        }
        if (escape) {
            flush(i);
            out += escape;
        } else if (ch <= 0x1F || (ch >= 0x7F && asData) || ch == 0xFEFF || isLoneSurrogate(text, i)) {
            // A byte-order mark at the start of a piece of text is taken
            // for the encoding's and dropped when read: escaped, it stays.
            flush(i);
            out += "\\x" + QByteArray::number(ch, 16);
            escapeNextIfDigit = true;
        } else if (asData) {
            out += char(ch);
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    flush(text.size());
    // The reader trims unquoted blanks at both ends and splits at commas, so such text goes in
    // quotes. Tabs need no test here, having become \t. Empty text gets no quotes.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Gives the text before escaping, or no value for a type the file does not hold, which the callers
// turn into a failure. A number or a bool has to be made a string before it gets here.
std::optional<QString> textForm(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return kInvalid;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return kByteArrayPrefix + QLatin1StringView(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        // Comes before the '@' test: in the wrapped form a leading '@' needs no doubling, as the
        // reader strips the prefix and the last ')' and takes the rest as it is.
        if (text.contains(QChar::Null))
            return kStringPrefix + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            return QLatin1Char('@') + text;
        return text;
    }
    default:
        return std::nullopt;
    }
}

// Writes a value as one piece of text or as pieces joined by commas. A list of one has no comma
// and so reads back as its element alone; an empty list is written as no value. A list inside a
// list has no text form and fails. After a failure out may hold part of the value, so the caller
// must drop it.
bool appendValue(const QVariant& value, QByteArray& out)
{
    const int type = value.metaType().id();
    const bool isList = type == QMetaType::QStringList || type == QMetaType::QVariantList;
    if (isList && (type == QMetaType::QStringList || value.toList().size() != 1)) {
        const QVariantList elements = value.toList();
        if (elements.isEmpty()) {
            out += kInvalid.toLatin1();
            return true;
        }
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (i != 0)
                out += ", ";
            const std::optional<QString> text = textForm(elements.at(i));
            if (!text)
                return false;
            appendEscapedText(*text, out);
        }
        return true;
    }
    const std::optional<QString> text = textForm(isList ? value.toList().constFirst() : value);
    if (!text)
        return false;
    appendEscapedText(*text, out);
    return true;
}

// The map is set after a full success, so a refused file leaves the caller's map as it was; false
// tells QSettings that the format is bad.
bool readFromDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray text = DeviceReading::readAtMost(device, kMaxFileBytes);
    // The qualified name is needed: the variable read hides the function of that name, even in its
    // own initialiser.
    Result<QSettings::SettingsMap> read = SettingsFile::read(text);
    if (!read)
        return false;
    map = std::move(read).value();
    return true;
}

// The text is complete before the device is touched, so a value that cannot be written leaves the
// device unwritten. A short write counts as a failure.
bool writeToDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    const Result<QByteArray> text = SettingsFile::write(map);
    return text && device.write(*text) == text->size();
}

} // namespace

// Checks the whole input first, then goes line by line, with section holding the prefix, '/'
// included, for the keys that follow. The first bad value or header ends the read. When a key
// comes twice the later value wins, and a section may be opened again.
Result<QSettings::SettingsMap> read(const QByteArray& input)
{
    using Failure = Result<QSettings::SettingsMap>;
    if (input.size() > kMaxFileBytes)
        return Failure::failure(QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes));
    QByteArray text = input;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (const std::optional<QString> fault = binaryFault(text))
        return Failure::failure(QStringLiteral("the file holds %1").arg(*fault));

    QSettings::SettingsMap map;
    QString section;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines.at(index);
        if (line.endsWith('\r'))
            line.chop(1);
        // The backslash and the '\n' stay in the joined line; unescapedValue drops the pair.
        // Joining comes before the test for comments, so a comment that ends in a backslash takes
        // the next line with it.
        while (continues(line) && index + 1 < lines.size()) {
            QByteArray next = lines.at(++index);
            if (next.endsWith('\r'))
                next.chop(1);
            line += '\n' + next;
        }
        line = trimmedBlanks(line);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const QString where = QStringLiteral(" (line %1)").arg(index + 1);
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return Failure::failure(QStringLiteral("a section header without \"]\"") + where);
            const QString name = unescapedKey(line.sliced(1, close - 1).trimmed());
            // "[General]" gives its keys no prefix. The writer puts '%' before a section that
            // really has this name, so "[%General]" gives "General/".
            if (name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare(QLatin1String("%general"), Qt::CaseInsensitive) == 0)
                section = name.mid(1) + QLatin1Char('/');
            else
                section = name + QLatin1Char('/');
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue; // no setting; Qt's reader passes over it too
        const QString key = unescapedKey(trimmedBlanks(line.first(equals)));
        // A key of nothing but a byte-order mark decodes to no key.
        if (key.isEmpty())
            continue;
        const Result<QVariant> value = lineValue(line.sliced(equals + 1));
        if (!value)
            return Failure::failure(QStringLiteral("the setting \"%1\" holds %2").arg(key, value.error()) + where);
        map.insert(section + key, *value);
    }
    return map;
}

// Groups the keys first because those of the unnamed section are spread through the map's sort
// order: in "a", "b/x", "c" one section stands inside the other. The split is at the first '/', so
// "ui/panel/width" becomes the key "panel\width" in "[ui]".
Result<QByteArray> write(const QSettings::SettingsMap& map)
{
    // Keys "section/key" by section, the unnamed one as "[General]" first.
    QMap<QString, QList<QPair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A key that starts or ends with '/' stays whole in "[General]".
        qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash == 0 || slash == it.key().size() - 1)
            slash = -1;
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].append({key, it.value()});
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        // A section called "general", in whatever case, gets a '%' in front, or its keys would
        // lose their prefix when read.
        if (it.key().isEmpty())
            out += "General";
        else if (it.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
            out += '%' + it.key().toLatin1();
        else
            appendEscapedKey(it.key(), out);
        out += "]\n";
        for (const auto& [key, value] : it.value()) {
            appendEscapedKey(key, out);
            out += '=';
            if (!appendValue(value, out))
                return Result<QByteArray>::failure(
                    QStringLiteral("the setting \"%1\" is of a kind the file does not hold: %2")
                        .arg(key, QString::fromLatin1(value.typeName())));
            out += '\n';
        }
    }
    return out;
}

// The static local registers the format at the first call and once; each further registration
// would take up another of the limited number of custom formats QSettings has.
QSettings::Format format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), readFromDevice, writeToDevice);
    return registered;
}

} // namespace SettingsFile

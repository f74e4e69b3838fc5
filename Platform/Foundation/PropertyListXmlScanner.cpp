#include "Platform/Foundation/PropertyListXml.h"

#include <QHash>
#include <QVarLengthArray>

#include <cstring>
#include <string_view>

// The quick scan of the XML form. Every function below returns false to
// decline: the stream reader then reads the document from the start, so the
// scan need not say why, and must not take anything the stream reader would
// not. What it takes is a strict part of XML 1.0 in UTF-8:
//   - an XML declaration only at the very start, version 1.0, encoding UTF-8
//     or none;
//   - at most one document type, before the root, naming the root element,
//     with an outside identifier at most (no declarations);
//   - comments between elements (not inside a value's text);
//   - the property-list elements only, with plain attributes (ignored, as
//     the stream reader's caller ignores them);
//   - in text, the five predefined entities and character references of
//     legal characters; line ends normalised as XML says.
// Names outside ASCII, CDATA sections, processing instructions, a byte-order
// mark, bytes that are not UTF-8 and characters XML forbids all decline.

namespace {

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data, Unknown };

Tag tagNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, Tag> names[] = {
        {"dict", Tag::Dict},       {"key", Tag::Key},     {"string", Tag::String}, {"real", Tag::Real},
        {"integer", Tag::Integer}, {"array", Tag::Array}, {"true", Tag::True},     {"false", Tag::False},
        {"date", Tag::Date},       {"data", Tag::Data},   {"plist", Tag::Plist},
    };
    for (const auto& [text, tag] : names) {
        if (name == text)
            return tag;
    }
    return Tag::Unknown;
}

std::string_view nameOf(Tag tag)
{
    switch (tag) {
    case Tag::Plist: return "plist";
    case Tag::Dict: return "dict";
    case Tag::Array: return "array";
    case Tag::Key: return "key";
    case Tag::String: return "string";
    case Tag::Integer: return "integer";
    case Tag::Real: return "real";
    case Tag::True: return "true";
    case Tag::False: return "false";
    case Tag::Date: return "date";
    case Tag::Data: return "data";
    case Tag::Unknown: break;
    }
    return {};
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A character XML 1.0 allows in a document.
bool isLegalCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence of one legal character
// starting at p (a byte of 0x80 or above), or 0.
int utf8Length(const char* p, const char* end)
{
    const auto byte = [&](int i) { return uchar(p[i]); };
    const auto follows = [&](int i) { return p + i < end && (byte(i) & 0xC0) == 0x80; };
    const uchar lead = byte(0);
    char32_t c = 0;
    int length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (!follows(i))
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return isLegalCharacter(c) ? length : 0;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

class Scanner
{
public:
    Scanner(const QByteArray& data, const PropertyListLimits& limits)
        : m_pos(data.constData()), m_end(data.constData() + data.size()), m_limits(limits)
    {
    }

    std::optional<QVariant> run()
    {
        QVariant root;
        if (document(root))
            return root;
        return std::nullopt;
    }

private:
    // An element's text, decoded: a view of the input when it holds no
    // reference and no carriage return, else of the buffer.
    struct Text
    {
        const char* begin = nullptr;
        qsizetype size = 0;
        bool isAscii = true;
    };

    bool startsWith(std::string_view text) const
    {
        return m_end - m_pos >= qsizetype(text.size()) && std::memcmp(m_pos, text.data(), text.size()) == 0;
    }

    bool skipSpace()
    {
        const char* from = m_pos;
        while (m_pos < m_end && isSpace(*m_pos))
            ++m_pos;
        return m_pos != from;
    }

    // Whitespace and comments.
    bool skipMisc()
    {
        while (true) {
            skipSpace();
            if (!startsWith("<!--"))
                return true;
            if (!comment())
                return false;
        }
    }

    bool comment()
    {
        m_pos += 4;
        while (m_pos < m_end) {
            const char c = *m_pos;
            if (c == '-' && m_end - m_pos >= 2 && m_pos[1] == '-') {
                // "--" ends a comment and may appear nowhere else in it.
                if (m_end - m_pos < 3 || m_pos[2] != '>')
                    return false;
                m_pos += 3;
                return true;
            }
            if (!character())
                return false;
        }
        return false;
    }

    // Steps over one legal character that is not markup-significant here
    // (comments, attribute values, literals).
    bool character()
    {
        const uchar c = uchar(*m_pos);
        if (c < 0x80) {
            if (c < 0x20 && !isSpace(char(c)))
                return false;
            ++m_pos;
            return true;
        }
        const int length = utf8Length(m_pos, m_end);
        m_pos += length;
        return length > 0;
    }

    bool quoted(bool (*allowed)(char))
    {
        if (m_pos >= m_end || (*m_pos != '"' && *m_pos != '\''))
            return false;
        const char quote = *m_pos++;
        while (m_pos < m_end && *m_pos != quote) {
            if (*m_pos == '<' || *m_pos == '&' || (allowed && !allowed(*m_pos)) || !character())
                return false;
        }
        if (m_pos >= m_end)
            return false;
        ++m_pos;
        return true;
    }

    // Spaces, "=", spaces.
    bool equals()
    {
        skipSpace();
        if (m_pos >= m_end || *m_pos != '=')
            return false;
        ++m_pos;
        skipSpace();
        return true;
    }

    bool literal(std::string_view text)
    {
        if (!startsWith(text))
            return false;
        m_pos += text.size();
        return true;
    }

    // A literal in either quotes whose content is one of `values`, compared
    // as written or, for the encoding, without regard to case.
    bool quotedWord(std::initializer_list<std::string_view> values, bool ignoreCase)
    {
        if (m_pos >= m_end || (*m_pos != '"' && *m_pos != '\''))
            return false;
        const char quote = *m_pos++;
        const char* begin = m_pos;
        while (m_pos < m_end && *m_pos != quote)
            ++m_pos;
        if (m_pos >= m_end)
            return false;
        const std::string_view word(begin, size_t(m_pos - begin));
        ++m_pos;
        for (std::string_view value : values) {
            if (word.size() != value.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < word.size() && same; ++i) {
                const char a = word[i];
                const char b = value[i];
                same = a == b || (ignoreCase && a >= 'a' && a <= 'z' && a - 'a' + 'A' == b);
            }
            if (same)
                return true;
        }
        return false;
    }

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the last two
    // optional.
    bool declaration()
    {
        m_pos += 5;
        if (!skipSpace() || !literal("version") || !equals() || !quotedWord({"1.0"}, false))
            return false;
        bool space = skipSpace();
        if (space && startsWith("encoding")) {
            m_pos += 8;
            if (!equals() || !quotedWord({"UTF-8"}, true))
                return false;
            space = skipSpace();
        }
        if (space && startsWith("standalone")) {
            m_pos += 10;
            if (!equals() || !quotedWord({"yes", "no"}, false))
                return false;
            skipSpace();
        }
        return literal("?>");
    }

    bool name(std::string_view& out)
    {
        const char* begin = m_pos;
        if (m_pos >= m_end || !isNameStart(*m_pos))
            return false;
        while (m_pos < m_end && isNameChar(*m_pos))
            ++m_pos;
        // A name going on in characters outside ASCII is left to the
        // stream reader.
        if (m_pos < m_end && uchar(*m_pos) >= 0x80)
            return false;
        out = std::string_view(begin, size_t(m_pos - begin));
        return true;
    }

    static bool isPublicIdCharacter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view(" \r\n-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
    }

    // <!DOCTYPE name>, <!DOCTYPE name SYSTEM "…"> or
    // <!DOCTYPE name PUBLIC "…" "…">; declarations inside decline.
    bool documentType(std::string_view& rootName)
    {
        m_pos += 9;
        if (!skipSpace() || !name(rootName))
            return false;
        bool space = skipSpace();
        if (space && literal("SYSTEM")) {
            if (!skipSpace() || !quoted(nullptr))
                return false;
        } else if (space && literal("PUBLIC")) {
            // A public identifier cannot hold its own quote character,
            // which `quoted` ends on.
            if (!skipSpace() || !quoted(isPublicIdCharacter) || !skipSpace() || !quoted(nullptr))
                return false;
        }
        skipSpace();
        return literal(">");
    }

    // At "<": a start tag of a property-list element, its attributes passed
    // over.
    bool startTag(Tag& tag, bool& empty)
    {
        ++m_pos;
        std::string_view tagName;
        if (!name(tagName))
            return false;
        tag = tagNamed(tagName);
        if (tag == Tag::Unknown)
            return false;
        QVarLengthArray<std::string_view, 4> attributes;
        while (true) {
            const bool space = skipSpace();
            if (literal(">")) {
                empty = false;
                return true;
            }
            if (literal("/>")) {
                empty = true;
                return true;
            }
            std::string_view attribute;
            if (!space || !name(attribute))
                return false;
            // Prefixed names and the reserved "xml" names mean namespaces
            // and such; the stream reader knows them.
            const bool reserved = attribute.size() >= 3 && (attribute[0] | 0x20) == 'x'
                && (attribute[1] | 0x20) == 'm' && (attribute[2] | 0x20) == 'l';
            if (reserved || attribute.find(':') != std::string_view::npos)
                return false;
            for (std::string_view seen : attributes) {
                if (seen == attribute)
                    return false;
            }
            if (attributes.size() >= 8)
                return false;
            attributes.append(attribute);
            if (!equals() || !quoted(nullptr))
                return false;
        }
    }

    // At "</": the end tag of `tag`.
    bool endTag(Tag tag)
    {
        m_pos += 2;
        std::string_view tagName;
        if (!name(tagName) || tagName != nameOf(tag))
            return false;
        skipSpace();
        return literal(">");
    }

    // The text of an element up to and including its end tag.
    bool text(Tag tag, Text& out)
    {
        const char* begin = m_pos;
        bool plain = true;
        bool ascii = true;
        const char* p = m_pos;
        while (true) {
            if (p >= m_end)
                return false;
            const uchar c = uchar(*p);
            if (c >= 0x80) {
                const int length = utf8Length(p, m_end);
                if (length == 0)
                    return false;
                p += length;
                ascii = false;
                continue;
            }
            if (c == '<')
                break;
            if (c == '&' || c == '\r') {
                plain = false;
            } else if (c == ']') {
                if (m_end - p >= 3 && p[1] == ']' && p[2] == '>')
                    return false;
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                return false;
            }
            ++p;
        }
        m_pos = p;
        if (!startsWith("</") || !endTag(tag))
            return false;
        if (plain) {
            out = Text{begin, p - begin, ascii};
            return true;
        }
        return decode(begin, p, ascii, out);
    }

    // Text with references or carriage returns, into the buffer.
    bool decode(const char* p, const char* end, bool ascii, Text& out)
    {
        m_buffer.resize(0);
        while (p < end) {
            const char c = *p;
            if (c == '\r') {
                // CR LF and a lone CR are both one line feed.
                m_buffer.append('\n');
                ++p;
                if (p < end && *p == '\n')
                    ++p;
                continue;
            }
            if (c != '&') {
                m_buffer.append(c);
                ++p;
                continue;
            }
            const char* semicolon = static_cast<const char*>(std::memchr(p, ';', size_t(std::min<qsizetype>(end - p, 16))));
            if (!semicolon)
                return false;
            const std::string_view reference(p + 1, size_t(semicolon - p - 1));
            p = semicolon + 1;
            if (reference == "lt") {
                m_buffer.append('<');
            } else if (reference == "gt") {
                m_buffer.append('>');
            } else if (reference == "amp") {
                m_buffer.append('&');
            } else if (reference == "quot") {
                m_buffer.append('"');
            } else if (reference == "apos") {
                m_buffer.append('\'');
            } else if (reference.size() >= 2 && reference[0] == '#') {
                const bool hex = reference[1] == 'x';
                const std::string_view digits = reference.substr(hex ? 2 : 1);
                if (digits.empty() || digits.size() > 8)
                    return false;
                char32_t value = 0;
                for (char d : digits) {
                    int digit = -1;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    if (digit < 0)
                        return false;
                    value = value * (hex ? 16 : 10) + char32_t(digit);
                }
                if (!isLegalCharacter(value))
                    return false;
                ascii = ascii && value < 0x80;
                appendUtf8(m_buffer, value);
            } else {
                return false;
            }
        }
        out = Text{m_buffer.constData(), m_buffer.size(), ascii};
        return true;
    }

    static std::string_view trimmed(const Text& text)
    {
        std::string_view view(text.begin, size_t(text.size));
        while (!view.empty() && isSpace(view.front()))
            view.remove_prefix(1);
        while (!view.empty() && isSpace(view.back()))
            view.remove_suffix(1);
        return view;
    }

    bool countElement() { return ++m_elements <= m_limits.maxElements; }

    bool document(QVariant& root)
    {
        if (startsWith("<?xml") && m_end - m_pos > 5 && isSpace(m_pos[5]) && !declaration())
            return false;
        std::string_view typeName;
        bool hasType = false;
        while (true) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (hasType || !documentType(typeName))
                    return false;
                hasType = true;
            } else if (m_end - m_pos >= 2 && *m_pos == '<' && isNameStart(m_pos[1])) {
                break;
            } else {
                return false;
            }
        }
        Tag tag;
        bool empty;
        if (!startTag(tag, empty) || (hasType && typeName != nameOf(tag)))
            return false;
        if (tag == Tag::Plist) {
            if (empty || !skipMisc() || !startsWith("<") || startsWith("</") || !startTag(tag, empty)
                || !value(tag, empty, 0, root) || !skipMisc() || !startsWith("</") || !endTag(Tag::Plist))
                return false;
        } else if (!value(tag, empty, 0, root)) {
            return false;
        }
        return skipMisc() && m_pos == m_end;
    }

    bool value(Tag tag, bool empty, int depth, QVariant& out)
    {
        if (!countElement())
            return false;
        switch (tag) {
        case Tag::Dict:
            return dictionary(empty, depth, out);
        case Tag::Array:
            return array(empty, depth, out);
        case Tag::Plist:
        case Tag::Key:
        case Tag::Unknown:
            return false;
        default:
            break;
        }
        Text content;
        if (!empty && !text(tag, content))
            return false;
        if (tag == Tag::String) {
            // An element without text is a null string, as the stream
            // reader gives it.
            out = content.size == 0 ? QString() : QString::fromUtf8(content.begin, content.size);
            return true;
        }
        // Numbers, dates, booleans and data are ASCII; anything else is
        // left to the stream reader's words.
        if (!content.isAscii)
            return false;
        QString problem;
        if (tag == Tag::Data)
            return PropertyListXml::dataFromText(QString::fromLatin1(content.begin, content.size), out, problem);
        const std::string_view text = trimmed(content);
        switch (tag) {
        case Tag::True:
        case Tag::False:
            if (!text.empty())
                return false;
            out = tag == Tag::True;
            return true;
        case Tag::Date:
            return PropertyListXml::dateFromText(QString::fromLatin1(text.data(), qsizetype(text.size())), out,
                                                 problem);
        case Tag::Integer:
        case Tag::Real: {
            QVarLengthArray<char16_t, 64> wide(qsizetype(text.size()));
            for (size_t i = 0; i < text.size(); ++i)
                wide[qsizetype(i)] = char16_t(uchar(text[i]));
            const QStringView view(wide.constData(), wide.size());
            return tag == Tag::Integer ? PropertyListXml::integerFromText(view, out, problem)
                                       : PropertyListXml::realFromText(view, out, problem);
        }
        default:
            return false;
        }
    }

    // At the next element of a container, or at its end tag.
    bool nextInContainer(Tag container, bool& atEnd)
    {
        if (!skipMisc())
            return false;
        if (startsWith("</")) {
            atEnd = true;
            return endTag(container);
        }
        atEnd = false;
        return m_end - m_pos >= 2 && *m_pos == '<' && isNameStart(m_pos[1]);
    }

    bool array(bool empty, int depth, QVariant& out)
    {
        if (depth >= m_limits.maxDepth)
            return false;
        QVariantList list;
        bool atEnd = empty;
        while (!atEnd) {
            if (!nextInContainer(Tag::Array, atEnd))
                return false;
            if (atEnd)
                break;
            Tag tag;
            bool itemEmpty;
            QVariant item;
            if (!startTag(tag, itemEmpty) || !value(tag, itemEmpty, depth + 1, item))
                return false;
            list.append(std::move(item));
        }
        out = list;
        return true;
    }

    bool dictionary(bool empty, int depth, QVariant& out)
    {
        if (depth >= m_limits.maxDepth)
            return false;
        QVariantMap map;
        bool atEnd = empty;
        while (!atEnd) {
            if (!nextInContainer(Tag::Dict, atEnd))
                return false;
            if (atEnd)
                break;
            Tag tag;
            bool keyEmpty;
            if (!startTag(tag, keyEmpty) || tag != Tag::Key || !countElement())
                return false;
            Text keyText;
            if (!keyEmpty && !text(Tag::Key, keyText))
                return false;
            const QString key = internedKey(keyText);
            bool valueMissing = false;
            if (!nextInContainer(Tag::Dict, valueMissing) || valueMissing)
                return false;
            bool valueEmpty;
            QVariant item;
            if (!startTag(tag, valueEmpty) || !value(tag, valueEmpty, depth + 1, item))
                return false;
            // Writers sort the keys: each usually goes last, without a search.
            if (map.isEmpty() || map.lastKey() < key) {
                map.insert(map.cend(), key, item);
            } else {
                if (map.contains(key))
                    return false;
                map.insert(key, item);
            }
        }
        out = PropertyListXml::dictionaryValue(std::move(map));
        return true;
    }

    // The same few keys name the entries of every layer: one copy of each
    // is shared by all the dictionaries (a bounded number of them).
    QString internedKey(const Text& text)
    {
        const QByteArray bytes = QByteArray::fromRawData(text.begin, text.size);
        const auto found = m_keys.constFind(bytes);
        if (found != m_keys.cend())
            return *found;
        const QString key = QString::fromUtf8(text.begin, text.size);
        if (m_keys.size() < kMaxInternedKeys)
            m_keys.insert(QByteArray(text.begin, text.size), key);
        return key;
    }

    static constexpr qsizetype kMaxInternedKeys = 4096;

    const char* m_pos;
    const char* m_end;
    PropertyListLimits m_limits;
    qint64 m_elements = 0;
    QByteArray m_buffer;
    QHash<QByteArray, QString> m_keys;
};

} // namespace

std::optional<QVariant> PropertyListXml::scan(const QByteArray& data, const PropertyListLimits& limits)
{
    if (data.size() > limits.maxBytes)
        return std::nullopt;
    return Scanner(data, limits).run();
}

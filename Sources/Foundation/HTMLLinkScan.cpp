/*
 * Walks a page's HTML once from start to end, records its links with the attributes of the element
 * open around them, and builds a copy of the page with numbered addresses. Start tags push onto a
 * stack of open elements and end tags cut it back, so the top of the stack is the current parent.
 * Address spans are collected during the walk and replaced afterwards, which keeps their positions
 * valid in the unchanged text. linkIndex turns a clicked address back into a table position and
 * accepts just the form that scan writes.
 */
#include "Sources/Foundation/HTMLLinkScan.h"

#include <QHash>

namespace {

struct HTMLScanAttribute
{
    QString name; // lower case
    QString value;
    // Stays -1 for an attribute without "=", which tells a bare href from an empty one.
    qsizetype valueStart = -1; // span of the value in the text, quotes excluded
    qsizetype valueEnd = -1;
    bool quoted = false;
};

// An open element on the stack. An unset id or destination means the tag had none, which differs
// from one that is present but empty.
struct HTMLScanElement
{
    QString name;
    std::optional<QString> id;
    std::optional<QString> destination;
};

// These elements have no end tag, so pushing one would make it the parent of whatever follows it.
// The name must be in lower case.
bool isHTMLVoidElement(const QString& name)
{
    static const QStringList voidElements = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                             "link", "meta", "param", "source", "track", "wbr"};
    return voidElements.contains(name);
}

bool isHTMLNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':')
        || c == QLatin1Char('.');
}

// Replaces character references and copies whatever it cannot read as it stands. Decoded text is
// not read again, so "&amp;lt;" becomes "&lt;" and not "<".
QString decodeHTMLReferences(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QHash<QString, QString> named = {{"amp", "&"}, {"lt", "<"},  {"gt", ">"},
                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", QString(QChar(0xA0))}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            out += text.at(i);
            continue;
        }
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i + 1);
        // A plain ampersand in an address may have a semicolon far behind it; beyond 12 characters
        // it does not count as a reference. Just the ampersand is copied, and reading goes on
        // right after it.
        if (semicolon < 0 || semicolon - i > 12) {
            out += text.at(i);
            continue;
        }
        const QString reference = text.mid(i + 1, semicolon - i - 1);
        QString replacement;
        if (reference.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // "&#x41;" is read in base 16 from behind the x and "&#65;" in base 10; both give 65,
            // the letter A.
            const bool hex = reference.size() > 1 && (reference.at(1) == QLatin1Char('x') || reference.at(1) == QLatin1Char('X'));
            const uint code = hex ? reference.mid(2).toUInt(&ok, 16) : reference.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and numbers past the end of Unicode stand for no character and stay
            // as written.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                replacement = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        } else {
            replacement = named.value(reference.toLower());
        }
        if (replacement.isEmpty()) {
            out += text.at(i);
            continue;
        }
        out += replacement;
        // The loop's own step then moves past the semicolon.
        i = semicolon;
    }
    return out;
}

// Holds the state of one walk. The stack and the counter are not reset, so an object is good for
// one run.
class HTMLTagScanner
{
public:
    explicit HTMLTagScanner(const QString& text)
        : m_text(text)
    {
    }

    HTMLLinkScanResult run()
    {
        HTMLLinkScanResult result;
        struct Replacement
        {
            // Offsets into the original text, appended in rising order, so one pass can apply
            // them.
            qsizetype start, end;
            QString text;
        };
        QList<Replacement> replacements;
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        while (i < n) {
            const qsizetype open = m_text.indexOf(QLatin1Char('<'), i);
            if (open < 0 || open + 1 >= n)
                break;
            i = open + 1;
            const QChar next = m_text.at(i);
            // Tested before the general "!" case, because a comment may contain ">" before its
            // real end. If the end is missing, the rest of the text is skipped.
            if (m_text.mid(i, 3) == QLatin1String("!--")) {
                const qsizetype close = m_text.indexOf(QLatin1String("-->"), i + 3);
                i = close < 0 ? n : close + 3;
                continue;
            }
            if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
                const qsizetype close = m_text.indexOf(QLatin1Char('>'), i);
                i = close < 0 ? n : close + 1;
                continue;
            }
            if (next == QLatin1Char('/')) {
                qsizetype j = i + 1;
                while (j < n && isHTMLNameChar(m_text.at(j)))
                    ++j;
                const QString name = m_text.mid(i + 1, j - i - 1).toLower();
                const qsizetype close = m_text.indexOf(QLatin1Char('>'), j);
                i = close < 0 ? n : close + 1;
                closeElement(name);
                continue;
            }
            // A "<" before anything else is plain text, as in "a < b"; i already stands behind it.
            if (!next.isLetter())
                continue;
            qsizetype j = i;
            while (j < n && isHTMLNameChar(m_text.at(j)))
                ++j;
            const QString name = m_text.mid(i, j - i).toLower();
            bool selfClosing = false;
            const QList<HTMLScanAttribute> attributes = readAttributes(j, &selfClosing);
            i = j;
            // Done before the link itself is pushed, so the top of the stack is still its parent.
            if (name == QLatin1String("a")) {
                for (const HTMLScanAttribute& attribute : attributes) {
                    if (attribute.name != QLatin1String("href") || attribute.valueStart < 0)
                        continue;
                    if (result.links.size() >= HTMLLinkScan::kMaxLinks)
                        break;
                    HTMLPageLink link;
                    link.href = attribute.value;
                    if (!m_stack.isEmpty()) {
                        link.parentId = m_stack.last().id;
                        link.parentDestination = m_stack.last().destination;
                    }
                    // The number is the position the link is about to take, so the first one is
                    // "gxlink:0". The address has no spaces or quotes and therefore fits an
                    // unquoted value too.
                    const QString address = HTMLLinkScan::kLinkScheme + QLatin1Char(':') + QString::number(result.links.size());
                    replacements.append({attribute.valueStart, attribute.valueEnd, address});
                    result.links.append(link);
                    break;
                }
            }
            // A "<" in a script or style sheet is not a tag, so the walk jumps to the matching end
            // tag. Neither element is pushed.
            if (name == QLatin1String("script") || name == QLatin1String("style")) {
                if (!selfClosing) {
                    const qsizetype end = m_text.indexOf(QLatin1String("</") + name, i, Qt::CaseInsensitive);
                    i = end < 0 ? n : end;
                }
                continue;
            }
            if (selfClosing || isHTMLVoidElement(name))
                continue;
            HTMLScanElement element;
            element.name = name;
            for (const HTMLScanAttribute& attribute : attributes) {
                // The first of two equal attributes counts.
                if (attribute.name == QLatin1String("id") && !element.id)
                    element.id = attribute.value;
                else if (attribute.name == QLatin1String("destination") && !element.destination)
                    element.destination = attribute.value;
            }
            if (m_stack.size() < HTMLLinkScan::kMaxDepth)
                m_stack.append(element);
            else
                ++m_untracked;
        }
        QString html;
        html.reserve(m_text.size());
        qsizetype copied = 0;
        // Copies the text between the spans and puts the new address in place of each; the quotes
        // lie outside the span and are kept.
        for (const Replacement& replacement : std::as_const(replacements)) {
            html += QStringView(m_text).mid(copied, replacement.start - copied);
            html += replacement.text;
            copied = replacement.end;
        }
        html += QStringView(m_text).mid(copied);
        result.html = html;
        return result;
    }

private:
    // Reads attributes from `pos` to the tag's end; `pos` ends after ">".
    QList<HTMLScanAttribute> readAttributes(qsizetype& pos, bool* selfClosing)
    {
        // `pos` comes in right after the tag name. Each round consumes a character or leaves the
        // loop, so malformed tags cannot stall it.
        QList<HTMLScanAttribute> attributes;
        const qsizetype n = m_text.size();
        while (pos < n) {
            while (pos < n && m_text.at(pos).isSpace())
                ++pos;
            if (pos >= n)
                break;
            const QChar c = m_text.at(pos);
            if (c == QLatin1Char('>')) {
                ++pos;
                break;
            }
            if (c == QLatin1Char('/')) {
                ++pos;
                if (pos < n && m_text.at(pos) == QLatin1Char('>')) {
                    *selfClosing = true;
                    ++pos;
                    break;
                }
                continue;
            }
            const qsizetype nameStart = pos;
            while (pos < n && !m_text.at(pos).isSpace() && m_text.at(pos) != QLatin1Char('=')
                   && m_text.at(pos) != QLatin1Char('>') && m_text.at(pos) != QLatin1Char('/'))
                ++pos;
            HTMLScanAttribute attribute;
            attribute.name = m_text.mid(nameStart, pos - nameStart).toLower();
            // Just a "=" without a name gets here.
            if (pos == nameStart) {
                ++pos; // a stray character
                continue;
            }
            // A separate position looks past the spaces, so a bare attribute does not swallow them
            // when no "=" follows.
            qsizetype look = pos;
            while (look < n && m_text.at(look).isSpace())
                ++look;
            if (look < n && m_text.at(look) == QLatin1Char('=')) {
                pos = look + 1;
                while (pos < n && m_text.at(pos).isSpace())
                    ++pos;
                if (pos < n && (m_text.at(pos) == QLatin1Char('"') || m_text.at(pos) == QLatin1Char('\''))) {
                    const QChar quote = m_text.at(pos);
                    const qsizetype close = m_text.indexOf(quote, pos + 1);
                    attribute.valueStart = pos + 1;
                    attribute.valueEnd = close < 0 ? n : close;
                    attribute.quoted = true;
                    pos = close < 0 ? n : close + 1;
                } else {
                    attribute.valueStart = pos;
                    // A slash does not end an unquoted value, so href=a/b is read whole.
                    while (pos < n && !m_text.at(pos).isSpace() && m_text.at(pos) != QLatin1Char('>'))
                        ++pos;
                    attribute.valueEnd = pos;
                }
                attribute.value = decodeHTMLReferences(m_text.mid(attribute.valueStart, attribute.valueEnd - attribute.valueStart));
            }
            // Further attributes are still read but dropped, so that `pos` reaches the tag's end.
            if (attributes.size() < 256)
                attributes.append(attribute);
        }
        return attributes;
    }

    // Removes the nearest open element of that name and everything inside it: with div, p and b
    // open, "</p>" leaves div. A name that is not open changes nothing.
    void closeElement(const QString& name)
    {
        if (m_untracked > 0) {
            --m_untracked;
            return;
        }
        for (qsizetype k = m_stack.size() - 1; k >= 0; --k) {
            if (m_stack.at(k).name == name) {
                m_stack.resize(k);
                return;
            }
        }
    }

    // A reference, so the text must outlive the scanner.
    const QString& m_text;
    QList<HTMLScanElement> m_stack;
    qsizetype m_untracked = 0;
};

} // namespace

namespace HTMLLinkScan {

HTMLLinkScanResult scan(const QString& html)
{
    return HTMLTagScanner(html).run();
}

std::optional<qsizetype> linkIndex(const QUrl& clicked, qsizetype linkCount)
{
    if (clicked.scheme() != kLinkScheme || !clicked.host().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qsizetype index = clicked.path().toLongLong(&ok);
    // Comparing with the number's own spelling refuses forms such as "007" or "+7".
    if (!ok || index < 0 || index >= linkCount || clicked.path() != QString::number(index))
        return std::nullopt;
    return index;
}

} // namespace HTMLLinkScan

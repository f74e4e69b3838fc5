#include "Sources/Foundation/WYRegex.h"

#include <QByteArray>

#include <array>

#include <locale.h>

namespace {

// Subjects and patterns are always UTF-8, so the library must read them as
// UTF-8 whatever the user's locale ("." is one character, not one byte). The
// library takes its character rules from the calling thread's locale; this
// switches that thread to C.UTF-8 for one call and back. Where the system has
// no C.UTF-8 the thread's own locale stays in force.
class Utf8Locale
{
public:
    Utf8Locale()
    {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            m_previous = uselocale(utf8);
    }
    ~Utf8Locale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

// One search of `subject` from byte `start` on: the subject from there is what
// the library sees, so ^ matches there unless `notAtLineStart`. The subject is
// given with explicit bounds (REG_STARTEND), so a zero byte inside it does not
// end it. Offsets in `matches` come back relative to the whole subject.
bool search(const regex_t& preg, const QByteArray& subject, qsizetype start, bool notAtLineStart,
            regmatch_t* matches, size_t count)
{
    regmatch_t bounds[1];
    regmatch_t* ranges = count > 0 ? matches : bounds;
    ranges[0].rm_so = 0;
    ranges[0].rm_eo = regoff_t(subject.size() - start);
    const int flags = REG_STARTEND | (notAtLineStart ? REG_NOTBOL : 0);
    const Utf8Locale utf8;
    if (regexec(&preg, subject.constData() + start, std::max<size_t>(count, 1), ranges, flags) != 0)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (matches[i].rm_so >= 0) {
            matches[i].rm_so += regoff_t(start);
            matches[i].rm_eo += regoff_t(start);
        }
    }
    return true;
}

QString textOf(const QByteArray& subject, const regmatch_t& range)
{
    // A group that matched nothing is empty text, unlike null().
    if (range.rm_eo == range.rm_so)
        return QStringLiteral("");
    return QString::fromUtf8(subject.constData() + range.rm_so, range.rm_eo - range.rm_so);
}

// The length of the UTF-8 sequence that begins at `at`, so that the scan after
// an empty match never splits a character.
qsizetype characterLength(const QByteArray& subject, qsizetype at)
{
    qsizetype length = 1;
    while (at + length < subject.size() && (uchar(subject[at + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

} // namespace

void WYRegex::Free::operator()(regex_t* preg) const
{
    regfree(preg);
    delete preg;
}

WYRegex::WYRegex(const QString& pattern, int options)
{
    auto preg = std::make_unique<regex_t>();
    const QByteArray utf8 = pattern.toUtf8();
    const int status = [&] {
        const Utf8Locale locale;
        return regcomp(preg.get(), utf8.constData(), options | REG_EXTENDED);
    }();
    if (status != 0) {
        std::array<char, 256> message{};
        regerror(status, preg.get(), message.data(), message.size());
        throw WYRegexException("Could not compile regex \"" + utf8.toStdString() + "\": " + message.data());
    }
    m_preg.reset(preg.release());
    m_reportsGroups = !(options & REG_NOSUB);
}

bool WYRegex::matchesString(const QString& string) const
{
    return search(*m_preg, string.toUtf8(), 0, false, nullptr, 0);
}

std::optional<QString> WYRegex::matchedSubstringOfString(const QString& string) const
{
    const QByteArray subject = string.toUtf8();
    regmatch_t match[1];
    if (!m_reportsGroups || !search(*m_preg, subject, 0, false, match, 1))
        return std::nullopt;
    return textOf(subject, match[0]);
}

QStringList WYRegex::matchedSubstringsOfString(const QString& string) const
{
    const QByteArray subject = string.toUtf8();
    QStringList texts;
    if (!m_reportsGroups)
        return texts;
    qsizetype start = 0;
    bool notAtLineStart = false;
    regmatch_t match[1];
    while (start <= subject.size() && search(*m_preg, subject, start, notAtLineStart, match, 1)) {
        texts.append(textOf(subject, match[0]));
        start = match[0].rm_eo;
        if (match[0].rm_eo == match[0].rm_so) {
            // An empty match would be found again at the same place.
            if (start >= subject.size())
                break;
            start += characterLength(subject, start);
        }
        notAtLineStart = true;
    }
    return texts;
}

std::optional<QStringList> WYRegex::capturedSubstringsOfString(const QString& string) const
{
    if (!m_reportsGroups)
        return std::nullopt;
    const QByteArray subject = string.toUtf8();
    std::vector<regmatch_t> ranges(m_preg->re_nsub + 1);
    if (!search(*m_preg, subject, 0, false, ranges.data(), ranges.size()))
        return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(ranges.size()));
    for (const regmatch_t& range : ranges)
        texts.append(range.rm_so < 0 || range.rm_eo < 0 ? null() : textOf(subject, range));
    return texts;
}

int WYRegex::groupCount() const
{
    return int(m_preg->re_nsub);
}

const QString& WYRegex::null()
{
    static const QString shared;
    return shared;
}

/*
 * Answers each question with a temporary WYRegex built from the pattern and dropped when the call
 * returns, so no compiled pattern is shared between calls.
 */
#include "Sources/Foundation/StringWYRegex.h"

#include "Sources/Foundation/WYRegex.h"

namespace StringWYRegex {

bool matchedByPattern(const QString& string, const QString& pattern, int options)
{
    return WYRegex(pattern, options | REG_NOSUB).matchesString(string);
}

std::optional<QString> substringMatchedByPattern(const QString& string, const QString& pattern, int options)
{
    return WYRegex(pattern, options).matchedSubstringOfString(string);
}

std::optional<QStringList> substringsCapturedByPattern(const QString& string, const QString& pattern, int options)
{
    return WYRegex(pattern, options).capturedSubstringsOfString(string);
}

QString escapedPattern(const QString& string)
{
    static const QString special = QStringLiteral("$()*+.?[\\^{|");
    QString escaped;
    // Twice the length covers the worst case, a backslash before each character; "a.b" comes out
    // as "a\.b".
    escaped.reserve(string.size() * 2);
    for (const QChar c : string) {
        if (special.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace StringWYRegex

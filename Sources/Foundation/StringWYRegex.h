#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Regular-expression questions asked of a string; the pattern (POSIX
// extended, see WYRegex) is compiled anew for each call, and one that does not
// compile throws WYRegexException.
namespace StringWYRegex {

// The pattern matches somewhere in the string (compiled without group
// reporting).
bool matchedByPattern(const QString& string, const QString& pattern, int options = 0);
// The text of the first match, or nothing.
std::optional<QString> substringMatchedByPattern(const QString& string, const QString& pattern, int options = 0);
// The whole match and each group, as WYRegex::capturedSubstringsOfString.
std::optional<QStringList> substringsCapturedByPattern(const QString& string, const QString& pattern,
                                                       int options = 0);

// The string with a backslash before each of $ ( ) * + . ? [ \ ^ { |, so that
// it matches itself as a pattern; ] } and - are left as they are.
QString escapedPattern(const QString& string);

} // namespace StringWYRegex

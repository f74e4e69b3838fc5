#pragma once

#include <QString>
#include <QStringList>

#include <regex.h>

#include <memory>
#include <optional>
#include <stdexcept>

// Raised when a pattern does not compile. Patterns are fixed in the program,
// so this is a programming error, not something to recover from at run time.
// what() is "Could not compile regex "<pattern>": <compiler message>".
class WYRegexException : public std::runtime_error
{
public:
    explicit WYRegexException(const std::string& reason) : std::runtime_error(reason) {}
    // "WYRegexException".
    static const char* name() { return "WYRegexException"; }
};

// One compiled POSIX extended regular expression of the system library, with
// the questions callers ask of it: does it match, where, and with which
// groups. Patterns and subjects are matched as UTF-8 text (under the C.UTF-8
// character rules, whatever the user's locale); every returned text is
// decoded from the matched bytes.
//
// Immutable after construction; one object may be used from several threads.
class WYRegex
{
public:
    // Compiles the pattern with the flags (REG_ICASE, REG_NEWLINE, REG_NOSUB
    // as the system library defines them) plus REG_EXTENDED. Throws
    // WYRegexException when the pattern does not compile. An expression
    // compiled with REG_NOSUB only answers matchesString(); the functions
    // that return texts find nothing, as the library reports no positions.
    explicit WYRegex(const QString& pattern, int options = 0);
    WYRegex(WYRegex&&) noexcept = default;
    WYRegex& operator=(WYRegex&&) noexcept = default;

    static WYRegex regexWithPattern(const QString& pattern, int options = 0) { return WYRegex(pattern, options); }

    // The expression matches somewhere in the string.
    bool matchesString(const QString& string) const;
    // The text of the first match, or nothing.
    std::optional<QString> matchedSubstringOfString(const QString& string) const;
    // The texts of all successive matches, left to right; each search starts
    // where the previous match ended, where ^ no longer matches. After an
    // empty match the search moves on by one character, so an expression that
    // matches the empty string yields one empty text per position and the
    // scan always ends. No match gives an empty list.
    QStringList matchedSubstringsOfString(const QString& string) const;
    // The whole match, then each group in the order of its opening
    // parenthesis; a group that took no part in the match gives null().
    // Nothing when the expression does not match.
    std::optional<QStringList> capturedSubstringsOfString(const QString& string) const;

    // The number of parenthesised groups.
    int groupCount() const;

    // What stands for a group that took no part in a match: the null string
    // (empty, and isNull() is true, unlike the empty text of a group that
    // matched nothing).
    static const QString& null();

private:
    struct Free {
        void operator()(regex_t* preg) const;
    };
    // The compiled record, freed with the object.
    std::unique_ptr<regex_t, Free> m_preg;
    bool m_reportsGroups = true;
};

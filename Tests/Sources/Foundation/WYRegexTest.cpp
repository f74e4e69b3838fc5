/*
 * Checks matching, repeated search, group capture, compile errors and pattern escaping of the
 * regex wrapper, mostly from tables of pattern, text and expected result. Each row compiles its
 * pattern, runs it on text decoded from UTF-8 and compares what comes back. Results come in three
 * forms: a bool, an optional that is empty when nothing matched, and a list of texts. The last two
 * tests go through static helpers that take the text first and the pattern second, and that let
 * the compile exception through.
 */
#include "Sources/Foundation/StringWYRegex.h"
#include "Sources/Foundation/WYRegex.h"

#include <gtest/gtest.h>

namespace {

// Used only in failure messages: the brackets and bars make empty entries visible, so two empty
// matches print as [|].
std::string joined(const QStringList& list)
{
    return ("[" + list.join("|") + "]").toStdString();
}

} // namespace

TEST(WYRegex, AnswersWhetherAndWhereItMatches)
{
    struct Case {
        const char* pattern;
        int options;
        const char* subject;
        bool matches;
        const char* first; // nullptr: no match
    };
    const std::vector<Case> cases = {
        {"b+", 0, "abbbc", true, "bbb"},
        {"^b", 0, "abc", false, nullptr},
        {"c$", 0, "abc", true, "c"},
        {"^$", 0, "", true, ""},
        {"x*", 0, "abc", true, ""},
        {"(ab|cd){2}", 0, "xxcdabyy", true, "cdab"},
        {"[[:digit:]]+", 0, "no 123 yes", true, "123"},
        {"HELLO", 0, "say hello", false, nullptr},
        {"HELLO", REG_ICASE, "say hello", true, "hello"},
        {"^two", 0, "one\ntwo", false, nullptr},
        {"^two", REG_NEWLINE, "one\ntwo", true, "two"},
        // The e-mail shape the feedback dialog checks, case-insensitively.
        {"^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$", REG_ICASE, "Some.One@Example.org", true,
         "Some.One@Example.org"},
        {"^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$", REG_ICASE, "someone@example", false, nullptr},
        // Text is matched by character, not by byte, whatever the locale.
        {"ü+", 0, "grüüße", true, "üü"},
        {"^.$", 0, "é", true, "é"},
        {"ÄB", REG_ICASE, "xäb", true, "äb"},
    };
    // Each row asks the same compiled regex two questions, so the yes/no answer and the returned
    // text are checked against each other as well as against the table.
    for (const Case& c : cases) {
        const WYRegex regex(QString::fromUtf8(c.pattern), c.options);
        const QString subject = QString::fromUtf8(c.subject);
        EXPECT_EQ(regex.matchesString(subject), c.matches) << c.pattern << " on " << c.subject;
        const std::optional<QString> first = regex.matchedSubstringOfString(subject);
        // Has to be an ASSERT: past it, a found text implies that c.first is not null. Otherwise
        // an unexpected empty match would be compared with fromUtf8(nullptr), which equals empty
        // text, and would pass.
        ASSERT_EQ(first.has_value(), c.first != nullptr) << c.pattern << " on " << c.subject;
        if (first) {
            EXPECT_EQ(*first, QString::fromUtf8(c.first)) << c.pattern << " on " << c.subject;
        }
    }
}

TEST(WYRegex, FindsAllMatchesAndMovesOnAfterEmptyOnes)
{
    struct Case {
        const char* pattern;
        const char* subject;
        const char* expected; // the matches joined by "|"
        // The joined text alone can't tell no match from one empty match: "[0-9]+" on "none" and
        // "$" on "abc" both join to nothing, but count 0 and 1.
        int count;
    };
    // Example: "a*" on "baaac" matches empty before the b, then "aaa", then empty before the c and
    // empty at the end. That is four matches, joined as "|aaa||".
    const std::vector<Case> cases = {
        {"[0-9]+", "a1b22c333", "1|22|333", 3},
        {"[0-9]+", "none", "", 0},
        // ^ matches only where the whole text begins.
        {"^a", "aaa", "a", 1},
        {"a|^b", "abab", "a|a", 2},
        // Empty matches: one per position, and the scan always ends.
        {"x*", "ab", "||", 3},
        {"a*", "baaac", "|aaa||", 4},
        {"", "ab", "||", 3},
        {"", "", "", 1},
        {"$", "abc", "", 1},
        // After an empty match the scan moves by a whole character.
        {"x*", "é", "|", 2},
    };
    for (const Case& c : cases) {
        const WYRegex regex(QString::fromUtf8(c.pattern));
        const QStringList matches = regex.matchedSubstringsOfString(QString::fromUtf8(c.subject));
        EXPECT_EQ(matches.size(), c.count) << c.pattern << " on " << c.subject << ": " << joined(matches);
        EXPECT_EQ(matches.join("|"), QString::fromUtf8(c.expected)) << c.pattern << " on " << c.subject;
    }
}

TEST(WYRegex, CapturesGroups)
{
    // The result holds the whole match at index 0 and group n at index n, so two groups give three
    // entries even though only one alternative can take part.
    const std::optional<QStringList> either = WYRegex("(a)|(b)").capturedSubstringsOfString("b");
    ASSERT_TRUE(either);
    EXPECT_EQ(*either, QStringList({"b", "", "b"}));
    // A group that took no part is the shared null text; one that matched
    // nothing is plain empty text.
    EXPECT_TRUE((*either)[1].isNull());
    // The list comparison above can't show this difference, because Qt treats null and empty
    // strings as equal; isNull() tells them apart.
    EXPECT_FALSE((*either)[2].isNull());
    EXPECT_TRUE(WYRegex::null().isNull());

    // The group takes part but covers no characters, since x* is satisfied between a and b.
    const std::optional<QStringList> empty = WYRegex("a(x*)b").capturedSubstringsOfString("--ab--");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, QStringList({"ab", ""}));
    EXPECT_FALSE((*empty)[1].isNull());

    // Groups are numbered by their opening parenthesis: the outer pair is 1, "me" is 2 and "host"
    // is 3. The outer group spans the entire match, so "me@host" appears twice.
    const std::optional<QStringList> nested = WYRegex("(([a-z]+)@([a-z]+))").capturedSubstringsOfString("to: me@host.");
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, QStringList({"me@host", "me@host", "me", "host"}));
    EXPECT_EQ(WYRegex("(([a-z]+)@([a-z]+))").groupCount(), 3);

    // No match gives an empty optional, not an empty list.
    EXPECT_FALSE(WYRegex("(a)").capturedSubstringsOfString("b"));
}

TEST(WYRegex, SeesTheWholeTextPastAZeroCharacter)
{
    // The explicit length of 4 is needed: without it fromUtf8 would stop at the zero byte and the
    // text would be just "a".
    const QString text = QString::fromUtf8("a\0bb", 4);
    EXPECT_EQ(WYRegex("b+").matchedSubstringOfString(text), QString("bb"));
    EXPECT_EQ(WYRegex("b").matchedSubstringsOfString(text), QStringList({"b", "b"}));
}

TEST(WYRegex, RefusesPatternsThatDoNotCompile)
{
    for (const char* pattern : {"a(b", "[abc", "*a", "a{2,1}", "a\\"}) {
        // A plain try block replaces EXPECT_THROW because the message has to be inspected too;
        // reaching ADD_FAILURE means the constructor did not throw.
        try {
            const WYRegex regex{QString::fromUtf8(pattern)};
            ADD_FAILURE() << pattern << " compiled";
        } catch (const WYRegexException& exception) {
            const std::string reason = exception.what();
            // rfind with position 0 can only match at the very start, so this is a "starts with"
            // test: the message must quote the pattern exactly as given.
            EXPECT_EQ(reason.rfind(std::string("Could not compile regex \"") + pattern + "\": ", 0), 0u) << reason;
            // The message must be longer than its fixed prefix plus the pattern, which means some
            // reason follows the colon.
            EXPECT_GT(reason.size(), std::string("Could not compile regex \"\": ").size() + strlen(pattern));
        }
    }
    EXPECT_THROW(StringWYRegex::matchedByPattern("x", "(x"), WYRegexException);
    EXPECT_STREQ(WYRegexException::name(), "WYRegexException");
}

TEST(StringWYRegex, AsksTheQuestionsOfTheString)
{
    EXPECT_TRUE(StringWYRegex::matchedByPattern("Hello", "^h", REG_ICASE));
    EXPECT_FALSE(StringWYRegex::matchedByPattern("Hello", "^h"));
    EXPECT_EQ(StringWYRegex::substringMatchedByPattern("v12.5", "[0-9.]+"), QString("12.5"));
    EXPECT_FALSE(StringWYRegex::substringMatchedByPattern("v", "[0-9]"));
    EXPECT_EQ(StringWYRegex::substringsCapturedByPattern("k=v", "([a-z])=([a-z])"), QStringList({"k=v", "k", "v"}));
    // Compiled without positions, the texts are not available.
    EXPECT_FALSE(WYRegex("a", REG_NOSUB).matchedSubstringOfString("a"));
    // The same regex still answers the yes/no question, which needs no positions.
    EXPECT_TRUE(WYRegex("a", REG_NOSUB).matchesString("a"));
}

TEST(StringWYRegex, EscapesPatterns)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // The third row lists all twelve characters that get a backslash. Closing brackets, closing
    // braces and hyphens stay as they are, since outside a bracket expression they stand for
    // themselves.
    const std::vector<Case> cases = {
        {"a.b(c)", "a\\.b\\(c\\)"},
        {"x]y}", "x]y}"},
        {"$()*+.?[\\^{|", "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\^\\{\\|"},
        {"a-b", "a-b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString escaped = StringWYRegex::escapedPattern(QString::fromUtf8(c.text));
        // The anchors in the next check are added after escaping, so they keep their special
        // meaning and force the match to cover the whole text: "a.b(c)" is searched as
        // "^a\.b\(c\)$".
        EXPECT_EQ(escaped, QString::fromUtf8(c.escaped)) << c.text;
        // An escaped text matches exactly itself.
        EXPECT_EQ(StringWYRegex::substringMatchedByPattern(QString::fromUtf8(c.text), "^" + escaped + "$"),
                  QString::fromUtf8(c.text))
            << c.text;
    }
}

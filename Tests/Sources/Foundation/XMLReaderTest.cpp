/*
 * Checks how XML is turned into nested dictionaries, and which input is refused with an error.
 * Trees are compared as compact JSON in the table tests and walked key by key for a storage
 * listing. Malformed documents, entity declarations, excessive depth and excessive size must each
 * give a failed result. Most tests use the static functions; the refusal and reuse tests hold a
 * reader object, whose error text, dictionary stack and text buffer can be inspected after a
 * parse.
 */
#include "Sources/Foundation/XMLReader.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The tree as compact JSON: dictionaries, lists and strings map one to one,
// so one string states the whole expected shape.
QString shape(const QVariantMap& tree)
{
    // Keys come out sorted, not in document order, so the expected strings list them
    // alphabetically: "b" stands before "text" even where the text came first.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(tree)).toJson(QJsonDocument::Compact));
}

struct ShapeCase {
    const char* what;
    const char* xml;
    const char* expected;
    // Zero keeps prefixes and xmlns attributes as ordinary keys; only the rows that need other
    // behaviour set it.
    int options = 0;
};

} // namespace

TEST(XMLReader, BuildsTheDictionaryTree)
{
    // The text rows pin down one rule: characters are collected until an end tag and go to the
    // element that ends there. So "hello" before <b> joins the "x" inside it, giving "hellox". In
    // the indented row the line break after </b> is left for <a> and trims to an empty "text",
    // while an element with no characters to collect gets no "text" key.
    const std::vector<ShapeCase> cases = {
        {"single child is a dictionary", "<a><b/></a>", R"({"a":{"b":{}}})"},
        {"repeated children become a list in document order",
         "<a><b n=\"1\"/><b n=\"2\"/><b n=\"3\"/></a>", R"({"a":{"b":[{"n":"1"},{"n":"2"},{"n":"3"}]}})"},
        {"attribute and text", "<item id=\"7\">42</item>", R"({"item":{"id":"7","text":"42"}})"},
        {"text before a child goes to the child", "<a>hello<b>x</b></a>", R"({"a":{"b":{"text":"hellox"}}})"},
        {"pretty-printed element gets empty text", "<a>\n  <b>v</b>\n</a>",
         R"({"a":{"b":{"text":"v"},"text":""}})"},
        {"empty element has no text", "<a></a>", R"({"a":{}})"},
        {"attribute and child of the same name make a list", "<a b=\"s\"><b/></a>", R"({"a":{"b":["s",{}]}})"},
        {"text is trimmed at both ends", "<a>\t  two words \r\n</a>", R"({"a":{"text":"two words"}})"},
        {"predefined entities and character references are resolved", "<a>&lt;&amp;&#65;&#x42;&gt;</a>",
         R"({"a":{"text":"<&AB>"}})"},
        {"CDATA is character data", "<a><![CDATA[<raw>]]></a>", R"({"a":{"text":"<raw>"}})"},
        {"comments and processing instructions are skipped",
         "<?xml version=\"1.0\"?><!-- c --><a><?pi x?>t<!-- d --></a>", R"({"a":{"text":"t"}})"},
        {"a child named text is replaced by the parent's own text", "<a><text>in</text>out</a>",
         R"({"a":{"text":"out"}})"},
        {"names keep their prefix by default", "<p:a xmlns:p=\"urn:x\" p:k=\"v\"/>",
         R"({"p:a":{"p:k":"v","xmlns:p":"urn:x"}})"},
        {"namespace processing gives local names", "<p:a xmlns:p=\"urn:x\" p:k=\"v\"/>", R"({"a":{"k":"v"}})",
         XMLReader::ProcessNamespaces},
        {"a document type without entities is accepted", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>",
         R"({"a":{}})"},
    };
    for (const ShapeCase& c : cases) {
        const Result<QVariantMap> tree = XMLReader::dictionaryForXMLString(QString::fromUtf8(c.xml), c.options);
        // Must stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(tree.isOk()) << c.what << ": " << tree.error().toStdString();
        EXPECT_EQ(shape(*tree), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(XMLReader, ReadsAStorageListing)
{
    // The shape the design-set catalogue walks: root entry, then prefixes,
    // one or many.
    const QByteArray listing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ListBucketResult xmlns=\"http://example.invalid/doc/\">\n"
        "  <Name>sets</Name>\n"
        "  <CommonPrefixes><Prefix>one/</Prefix></CommonPrefixes>\n"
        "  <CommonPrefixes><Prefix>two/</Prefix></CommonPrefixes>\n"
        "</ListBucketResult>\n";
    // Passes raw bytes rather than a QString, so the encoding declared in the prolog goes to the
    // parser along with the document.
    const Result<QVariantMap> tree = XMLReader::dictionaryForXMLData(listing);
    ASSERT_TRUE(tree.isOk()) << tree.error().toStdString();
    // A missing key yields an empty map here, so a wrong tree shows up as a failed comparison
    // further down and not as a crash.
    const QVariantMap root = tree->value("ListBucketResult").toMap();
    EXPECT_EQ(root.value("Name").toMap().value("text").toString(), "sets");
    const QVariantList prefixes = root.value("CommonPrefixes").toList();
    // Guards the index below: prefixes[1] is valid only if both entries arrived as a list.
    ASSERT_EQ(prefixes.size(), 2);
    EXPECT_EQ(prefixes[1].toMap().value("Prefix").toMap().value("text").toString(), "two/");
}

TEST(XMLReader, RefusesHostileAndBrokenInput)
{
    // Each level names the one below it ten times, so &lol9; would expand to 10^9 copies of "lol",
    // about 3 GB of text from a document of roughly a kilobyte. The row expects refusal because of
    // the declarations, before any expansion matters.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz>&lol9;</lolz>";
    // Well formed and one level over the limit, so depth is the only reason to refuse it.
    const QByteArray deep = QByteArray("<a>").repeated(XMLReader::maximumDepth + 1) +
                            QByteArray("</a>").repeated(XMLReader::maximumDepth + 1);

    struct Case {
        const char* what;
        QByteArray xml;
        // Part of the message that must appear. Rows that leave it blank accept whatever wording
        // the parser gives, as long as there is a message.
        const char* errorHas;
    };
    // Entity rows expect the declaration itself to be refused, including one whose document never
    // uses the entity. The two undeclared rows must name the entity in the message; the second
    // adds an outside document type, which must not turn the unknown name into something silently
    // skipped.
    const std::vector<Case> cases = {
        {"unclosed element", "<a><b></b>", ""},
        {"truncated in a tag", "<a><b x=\"1", ""},
        {"mismatched end tag", "<a></b>", ""},
        {"not XML at all", "\x89PNG\r\n\x1a\n", ""},
        {"empty data", "", ""},
        {"two document elements", "<a/><b/>", ""},
        {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", ""},
        {"billion laughs", laughs, "entity declarations"},
        {"internal entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "entity declarations"},
        {"external file entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
         "entity declarations"},
        {"external network entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"http://example.invalid/x\">]><a>&e;</a>",
         "entity declarations"},
        {"parameter entity", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><a>&e;</a>", ""},
        {"unused parameter entity", "<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>", ""},
        {"undeclared entity", "<a>&nope;</a>", "nope"},
        {"undeclared entity with an outside definition",
         "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a>&nope;</a>", "nope"},
        {"nesting too deep", deep, "deeper"},
    };
    for (const Case& c : cases) {
        // Every row runs twice, the second time with external entities asked for, to show that the
        // option does not loosen any refusal. The cast gives both list elements the type int,
        // which the braced list needs.
        for (const int options : {0, int(XMLReader::ProcessNamespaces | XMLReader::ResolveExternalEntities)}) {
            // A new reader for each run, so no error or half-built tree from an earlier row can
            // influence this one.
            XMLReader reader;
            const Result<QVariantMap> tree = reader.objectWithData(c.xml, options);
            // valueOr supplies an empty tree, so the message can be built whichever way the result
            // went.
            EXPECT_FALSE(tree.isOk()) << c.what << " gave " << shape(tree.valueOr({})).toStdString();
            EXPECT_FALSE(tree.error().isEmpty()) << c.what;
            EXPECT_TRUE(tree.error().contains(QLatin1String(c.errorHas)))
                << c.what << ": " << tree.error().toStdString();
            // The reader keeps the same text it returned, so callers may read the error from
            // either place.
            EXPECT_EQ(reader.errorPointer(), tree.error()) << c.what;
        }
    }
}

TEST(XMLReader, AcceptsTheDeepestAllowedNestingAndRefusesOversizedData)
{
    // Exactly at the limit, as the counterpart of the one-deeper document in the refusal test;
    // together they fix the boundary.
    const QByteArray deepest = QByteArray("<a>").repeated(XMLReader::maximumDepth) +
                               QByteArray("</a>").repeated(XMLReader::maximumDepth);
    EXPECT_TRUE(XMLReader::dictionaryForXMLData(deepest).isOk());

    // The tags add 3 + 4 bytes to a filling that is already maximumDataSize long, so the document
    // is 7 bytes over. It is well formed, leaving size as the only reason to refuse it.
    QByteArray huge("<a>");
    huge.append(QByteArray(XMLReader::maximumDataSize, ' '));
    huge.append("</a>");
    const Result<QVariantMap> tree = XMLReader::dictionaryForXMLData(huge);
    EXPECT_FALSE(tree.isOk());
    EXPECT_TRUE(tree.error().contains("larger")) << tree.error().toStdString();
}

TEST(XMLReader, AReaderCanBeUsedAgainAfterAFailure)
{
    XMLReader reader;
    // Fails with <a> still open, which leaves the reader in the middle of a tree when the next
    // parse begins.
    EXPECT_FALSE(reader.objectWithData("<a>").isOk());
    const Result<QVariantMap> tree = reader.objectWithData("<b>t</b>");
    ASSERT_TRUE(tree.isOk());
    // Nothing of the unfinished <a> may show up here: the second tree has to start from a clean
    // stack.
    EXPECT_EQ(shape(*tree), R"({"b":{"text":"t"}})");
    EXPECT_TRUE(reader.errorPointer().isEmpty());
    // After a complete parse only the root dictionary remains on the stack; every element pushed
    // has been popped again.
    EXPECT_EQ(reader.dictionaryStack().size(), 1);
    EXPECT_TRUE(reader.textInProgress().isEmpty());
}

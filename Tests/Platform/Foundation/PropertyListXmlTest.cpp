// The two readers of the XML form: the quick scan reads the plain form to the
// very values the stream reader gives, and leaves everything else (the rest
// of XML, and every damaged document) to the stream reader, whose value or
// error PropertyList::readXml then gives unchanged.
#include "Platform/Foundation/PropertyListXml.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "Platform/Foundation/VariantPrinter.h"
#include "Tests/Support/TestPaths.h"
#include "Tests/Support/VariantIdentity.h"

#include <limits>

namespace {

struct XmlCase
{
    const char* name;
    QByteArray data;
};

QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}

// What a document's archive holds, in every type the form has.
QVariantMap layerLikeDocument()
{
    QVariantList layers;
    for (int i = 0; i < 3; ++i) {
        layers.append(QVariantMap{
            {"layerTitle", QStringLiteral(u"Ebene %1 — ü 🎨").arg(i)},
            {"opacity", 0.5 + i},
            {"visible", i % 2 == 0},
            {"origin", QStringLiteral("{%1, -2.5}").arg(i * 10)},
            {"tag", qint64(-i)},
            {"styleUnit", QVariantMap{{"fill", qint64(3)}, {"color", QVariantList{0.1, 0.2, 0.3, 1.0}}}},
            {"text", QStringLiteral("a < b && c > d \"q\" 'a'\r\nnext\tline ]]>")},
            {"picture", QByteArray("\x00\x01\x02\xff\xfe", 5)},
            {"when", QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58), Qt::UTC)},
            {"ref", QVariant::fromValue(PlistUid{quint64(i)})},
            {"empty", QVariantMap{}},
            {"none", QVariantList{}},
            {"blank", QString(QLatin1String(""))},
        });
    }
    return {{"layers", layers},
            {"version", qint64(1094)},
            {"huge", std::numeric_limits<quint64>::max()},
            {"tiny", std::numeric_limits<qint64>::min()},
            {"infinite", -std::numeric_limits<double>::infinity()},
            {"nan", std::numeric_limits<double>::quiet_NaN()}};
}

// The stream reader's value must be the scan's.
void expectScanAgrees(const QByteArray& data)
{
    const Result<QVariant> streamed = PropertyListXml::readWithStreamReader(data, {});
    ASSERT_TRUE(streamed.isOk()) << streamed.error().toStdString();
    const std::optional<QVariant> scanned = PropertyListXml::scan(data, {});
    ASSERT_TRUE(scanned.has_value()) << "the scan declined";
    EXPECT_TRUE(variantsIdentical(*scanned, *streamed)) << ::testing::PrintToString(*scanned) << "\n"
                                                        << ::testing::PrintToString(*streamed);
    const Result<QVariant> read = PropertyList::readXml(data);
    ASSERT_TRUE(read.isOk());
    EXPECT_TRUE(variantsIdentical(*read, *streamed));
}

// The scan leaves the document to the stream reader, and readXml gives what
// the stream reader gives: the same value, or the same error.
void expectScanDeclines(const QByteArray& data)
{
    EXPECT_FALSE(PropertyListXml::scan(data, {}).has_value());
    const Result<QVariant> streamed = PropertyListXml::readWithStreamReader(data, {});
    const Result<QVariant> read = PropertyList::readXml(data);
    ASSERT_EQ(read.isOk(), streamed.isOk());
    if (read.isOk())
        EXPECT_TRUE(variantsIdentical(*read, *streamed));
    else
        EXPECT_EQ(read.error(), streamed.error());
}

} // namespace

TEST(PropertyListXmlScan, ReadsThePlainFormAsTheStreamReaderDoes)
{
    const std::vector<XmlCase> cases = {
        {"our writer's document", *PropertyList::writeXml(layerLikeDocument())},
        {"hand-written values", plist(R"(<dict>
	<key>text</key><string>a&lt;b &amp; &#x41;&#66; &quot;&apos;&gt; &#x1F3A8;&#233;</string>
	<key>hex</key><integer>0x1F</integer>
	<key>plus</key><integer> +12 </integer>
	<key>real</key><real>
		2.5e3 </real>
	<key>inf</key><real>-INFINITY</real>
	<key>zone</key><date>2020-01-01T02:00:00+02:00</date>
	<key>data</key><data>
		AAEC
		/w==
	</data>
	<key>ref</key><dict><key>CF$UID</key><integer>3</integer></dict>
	<key>not a ref</key><dict><key>CF$UID</key><integer>-3</integer></dict>
	<key>empty</key><string/>
	<key>empty too</key><string></string>
	<key>yes</key><true> </true>
	<key>no</key><false/>
	<key></key><array><array/><dict/></array>
</dict>)")},
        {"line ends", "<array>\r\n<string>a\r\nb\rc\n\r\nd&#13;&#10;</string><string>\r</string></array>"},
        {"unsorted keys", "<dict><key>b</key><true/><key>a</key><false/><key>c</key><true/></dict>"},
        {"comments between values", "<!-- before --><plist><!----><array><!-- - --><true/><!-- x --></array>"
                                    "<!-- y --></plist><!-- after -->"},
        {"bare value", "  <array><true/></array>\n<!-- after -->\n"},
        {"attributes", "<plist version='1.0' a = \"x > y\"\n><dict id=\"d\"><key kind='k'>a</key>"
                       "<string lang=\"de\">b</string></dict></plist>"},
        {"declaration variants", "<?xml version='1.0' encoding='utf-8' standalone='yes' ?><plist><real>1</real></plist>"},
        {"system document type", "<!DOCTYPE plist SYSTEM \"file:///nonexistent/plist.dtd\"><plist><integer>7</integer></plist>"},
        {"bare document type", "<!DOCTYPE plist ><plist><integer>7</integer></plist>"},
        {"spaces in end tags", "<dict ><key >k</key ><array\n></array\t></dict\n>"},
        {"the edges of the legal characters",
         "<string>\x7F\xC2\x80\xC2\x85\xC2\x9F\xED\x9F\xBF\xEE\x80\x80\xEF\xB7\x90\xEF\xBF\xBD"
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBD&#x7F;&#x85;&#xFDD0;&#xFFFD;&#x10FFFF;</string>"},
        {"unicode keys", QStringLiteral(u"<dict><key>schlüssel 鍵</key><string>wert</string></dict>").toUtf8()},
    };
    for (const XmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectScanAgrees(c.data);
    }
}

TEST(PropertyListXmlScan, LeavesTheRestOfXmlToTheStreamReader)
{
    const std::vector<XmlCase> cases = {
        {"CDATA", "<string><![CDATA[a<b]]></string>"},
        {"processing instruction", "<?xml version=\"1.0\"?><?style x?><plist><true/></plist>"},
        {"comment in text", "<string>a<!-- x -->b</string>"},
        {"byte-order mark", "\xEF\xBB\xBF<plist><true/></plist>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><string>\xE4</string>"},
        {"UTF-16", QByteArray("\xFF\xFE<\0t\0r\0u\0e\0/\0>\0", 16)},
        {"internal subset", "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]><plist><true/></plist>"},
        {"two document types", "<!DOCTYPE plist><!DOCTYPE plist><plist><true/></plist>"},
        {"document type naming another root", "<!DOCTYPE other><plist><true/></plist>"},
        {"prefixed attribute", "<plist xmlns:a=\"urn:x\" a:b=\"c\"><true/></plist>"},
        {"non-ASCII number", QStringLiteral(u"<integer>１２</integer>").toUtf8()},
        {"non-ASCII space in data", QStringLiteral(u"<data>AAEC\u00a0/w==</data>").toUtf8()},
    };
    for (const XmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectScanDeclines(c.data);
    }
}

// Every damaged document is the stream reader's to judge: readXml gives its
// error word for word.
TEST(PropertyListXmlScan, DamagedDocumentsGetTheStreamReadersErrors)
{
    const QByteArray deep = QByteArray("<array>").repeated(300) + QByteArray("</array>").repeated(300);
    const std::vector<XmlCase> cases = {
        {"truncated", "<plist><dict><key>a</key><string>abc"},
        {"mismatched", "<plist><array><dict></array></dict></plist>"},
        {"end tag of another value", "<string>a</integer>"},
        {"unknown element", "<plist><set/></plist>"},
        {"nested plist", "<plist><plist><true/></plist></plist>"},
        {"no value", "<plist></plist>"},
        {"empty plist", "<plist/>"},
        {"two values", "<plist><true/><false/></plist>"},
        {"two roots", "<true/><false/>"},
        {"text between values", "<array>x<true/></array>"},
        {"reference between values", "<array>&#32;<true/></array>"},
        {"key outside a dictionary", "<array><key>a</key></array>"},
        {"key without value", "<dict><key>a</key></dict>"},
        {"value without key", "<dict><string>a</string></dict>"},
        {"duplicate key", "<dict><key>a</key><true/><key>a</key><false/></dict>"},
        {"duplicate key out of order", "<dict><key>b</key><true/><key>a</key><true/><key>b</key><false/></dict>"},
        {"text inside true", "<true>yes</true>"},
        {"element inside string", "<string>a<b/></string>"},
        {"bad integer", "<integer>12abc</integer>"},
        {"integer overflow", "<integer>99999999999999999999</integer>"},
        {"negative overflow", "<integer>-9223372036854775809</integer>"},
        {"comma real", "<real>1,5</real>"},
        {"bad date", "<date>2020-01-01T00:00:00</date>"},
        {"bad base64", "<data>!!!notbase64</data>"},
        {"undeclared entity", "<string>&nbsp;</string>"},
        {"unfinished reference", "<string>a & b</string>"},
        {"nul reference", "<string>&#0;</string>"},
        {"surrogate reference", "<string>&#xD800;</string>"},
        {"reference past Unicode", "<string>&#x110000;</string>"},
        {"capital X reference", "<string>&#X41;</string>"},
        {"control character", "<string>a\x01</string>"},
        {"nul byte", QByteArray("<string>a\0b</string>", 20)},
        {"bad UTF-8", "<string>\xC3\x28</string>"},
        {"overlong UTF-8", "<string>\xC0\xAF</string>"},
        {"encoded surrogate", "<string>\xED\xA0\x80</string>"},
        {"non-character", "<string>\xEF\xBF\xBE</string>"},
        {"CDATA end in text", "<string>a]]>b</string>"},
        {"double hyphen in comment", "<plist><!-- a -- b --><true/></plist>"},
        {"comment ending in a hyphen", "<plist><!-- a ---><true/></plist>"},
        {"unterminated comment", "<plist><true/></plist><!-- a"},
        {"duplicate attribute", "<plist a=\"1\" a=\"2\"><true/></plist>"},
        {"attribute without quotes", "<plist a=1><true/></plist>"},
        {"attributes run together", "<plist a=\"1\"b=\"2\"><true/></plist>"},
        {"less-than in an attribute", "<plist a=\"<\"><true/></plist>"},
        {"declaration not first", "\n<?xml version=\"1.0\"?><true/>"},
        {"declaration of version 2", "<?xml version=\"2.0\"?><true/>"},
        {"content after the value", "<plist><true/></plist><x/>"},
        {"entity declarations", "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><string>&x;</string></plist>"},
        {"nested too deep", deep},
    };
    for (const XmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyListXml::readWithStreamReader(c.data, {}).isOk());
        expectScanDeclines(c.data);
    }
}

TEST(PropertyListXmlScan, KeepsTheLimits)
{
    const QByteArray many = *PropertyList::writeXml(QVariantList(100, qint64(1)));
    PropertyListLimits fewElements;
    fewElements.maxElements = 50;
    EXPECT_FALSE(PropertyListXml::scan(many, fewElements).has_value());
    EXPECT_TRUE(PropertyList::readXml(many, fewElements).error().contains("more than 50"));
    fewElements.maxElements = 101;
    EXPECT_TRUE(PropertyListXml::scan(many, fewElements).has_value());

    const QByteArray deep = *PropertyList::writeXml(QVariantList{QVariantList{QVariantList{QVariantList{}}}});
    PropertyListLimits shallow;
    shallow.maxDepth = 3;
    EXPECT_FALSE(PropertyListXml::scan(deep, shallow).has_value());
    EXPECT_TRUE(PropertyList::readXml(deep, shallow).error().contains("nested deeper than 3"));
    shallow.maxDepth = 4;
    EXPECT_TRUE(PropertyListXml::scan(deep, shallow).has_value());

    PropertyListLimits fewBytes;
    fewBytes.maxBytes = many.size() - 1;
    EXPECT_FALSE(PropertyListXml::scan(many, fewBytes).has_value());
    EXPECT_FALSE(PropertyList::readXml(many, fewBytes).isOk());
}

// Cut short anywhere, or with bytes changed anywhere: whatever the scan still
// reads, the stream reader reads to the same value.
TEST(PropertyListXmlScan, AgreesOnEveryTruncationAndCorruption)
{
    const QByteArray data = *PropertyList::writeXml(layerLikeDocument());
    const auto expectAgreement = [](const QByteArray& input, const char* what, int which) {
        const std::optional<QVariant> scanned = PropertyListXml::scan(input, {});
        if (!scanned)
            return;
        const Result<QVariant> streamed = PropertyListXml::readWithStreamReader(input, {});
        ASSERT_TRUE(streamed.isOk()) << what << " " << which << ": " << streamed.error().toStdString();
        EXPECT_TRUE(variantsIdentical(*scanned, *streamed)) << what << " " << which;
    };
    int scannedPrefixes = 0;
    for (qsizetype length = 0; length < data.size(); ++length) {
        expectAgreement(data.left(length), "prefix", int(length));
        scannedPrefixes += PropertyListXml::scan(data.left(length), {}).has_value();
    }
    EXPECT_GT(scannedPrefixes, 0);
    // Markup characters are likelier than random bytes to make another
    // well-formed document.
    static const char kMarkup[] = "<>/&;#x!-?'\" \r\n]]a0\x80\xC3\xFF";
    QRandomGenerator random(86);
    for (int round = 0; round < 6000; ++round) {
        QByteArray corrupt = data;
        for (int i = 0; i < 1 + round % 3; ++i) {
            const int at = random.bounded(int(corrupt.size()));
            switch (random.bounded(3)) {
            case 0: corrupt[at] = char(random.bounded(256)); break;
            case 1: corrupt[at] = kMarkup[random.bounded(int(sizeof kMarkup - 1))]; break;
            default: corrupt.remove(at, random.bounded(1, 12)); break;
            }
        }
        expectAgreement(corrupt, "corruption", round);
    }
}

// Every XML property list of the tree (test data, fuzz seeds, the bundle's
// resources) reads to what the stream reader gives, value or error.
TEST(PropertyListXmlScan, ReadsTheTreesPropertyListsAsTheStreamReaderDoes)
{
    int files = 0;
    int scanned = 0;
    for (const char* folder : {"Tests/Data", "Tests/fuzz/corpus", "Resources"}) {
        QDirIterator it(TestPaths::source(QString::fromLatin1(folder)), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.size() > 8 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = file.readAll();
            if (!data.contains("<plist") || PropertyList::isBinary(data))
                continue;
            SCOPED_TRACE(path.toStdString());
            ++files;
            scanned += PropertyListXml::scan(data, {}).has_value();
            const Result<QVariant> read = PropertyList::readXml(data);
            const Result<QVariant> streamed = PropertyListXml::readWithStreamReader(data, {});
            ASSERT_EQ(read.isOk(), streamed.isOk());
            if (read.isOk())
                EXPECT_TRUE(variantsIdentical(*read, *streamed));
            else
                EXPECT_EQ(read.error(), streamed.error());
        }
    }
    EXPECT_GT(files, 50);
    // The tree's lists are in the plain form nearly all.
    EXPECT_GT(scanned, files * 3 / 4) << scanned << " of " << files;
}

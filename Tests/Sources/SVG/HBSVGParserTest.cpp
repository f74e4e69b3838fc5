/*
 * Checks how SVG text is read into shapes, gradients, a view box and a key colour, and which input
 * is refused. Each test makes a parser from bytes or a file, calls parse(), and then reads the
 * results from the parser itself. On failure parse() returns false and errorString() says why,
 * while anything read up to that point stays available. Reading is flat: groups and definitions
 * add no structure to the list of shapes.
 */
#include "Sources/SVG/HBSVGParser.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The XML declaration has to be the very first thing in a document, so body is always content for
// inside the root element.
QByteArray parserSvg(const char* body, const char* rootAttributes = "")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" ")
           + rootAttributes + ">" + body + "</svg>";
}

} // namespace

TEST(HBSVGParser, ShapesInGroupsAndDefinitionsAreReadFlatInDocumentOrder)
{
    HBSVGParser parser(parserSvg("<title>t</title><g transform=\"scale(2)\"><rect id=\"a\" width=\"1\" height=\"1\"/>"
                           "<defs><circle id=\"b\" r=\"1\"/></defs></g><text>x</text><line id=\"c\"/>"
                           "<unknown id=\"d\"/><path id=\"e\" d=\"M0 0\"/>"));
    ASSERT_TRUE(parser.parse());
    QStringList ids;
    for (const HBStyledPath& path : parser.paths())
        ids << path.identifier().value_or(QString());
    // The circle inside defs counts like any other shape. The title, the text and the unknown
    // element leave nothing in the list.
    EXPECT_EQ(ids, (QStringList{"a", "b", "c", "e"}));
    // Transforms are not read.
    EXPECT_EQ(parser.paths().front().bounds(), QRectF(0, 0, 1, 1));
}

TEST(HBSVGParser, ViewBoxOfTheRootElement)
{
    struct Case
    {
        const char* attributes;
        QRectF expected;
    };
    // The numbers are read one after another until one fails, and the rest stay 0. So "1,0,100,50"
    // gives just x = 1, and "0 0 100" lacks the height. 1e400 is beyond a double, whose limit is
    // about 1.8e308, while 1e300 fits and is passed on unchanged.
    const Case cases[] = {
        {"viewBox=\"0 0 100 50\"", QRectF(0, 0, 100, 50)},
        {"viewBox=\"  -5 10.5\n 20 30 \"", QRectF(-5, 10.5, 20, 30)},
        // Reading does not pass a comma.
        {"viewBox=\"0,0,100,50\"", QRectF()},
        {"viewBox=\"1,0,100,50\"", QRectF(1, 0, 0, 0)},
        {"viewBox=\"0 0 100\"", QRectF(0, 0, 100, 0)},
        {"width=\"10\" height=\"20\"", QRectF()},
        // Hostile sizes: out of range reads as unread, negative as none.
        {"viewBox=\"0 0 1e400 5\"", QRectF()},
        {"viewBox=\"0 0 -10 5\"", QRectF()},
        {"viewBox=\"0 0 1e300 1e300\"", QRectF(0, 0, 1e300, 1e300)},
    };
    for (const Case& c : cases) {
        HBSVGParser parser(parserSvg("", c.attributes));
        ASSERT_TRUE(parser.parse()) << c.attributes;
        EXPECT_EQ(parser.viewBox(), c.expected) << c.attributes;
    }
    // A nested drawing does not replace the root's box.
    HBSVGParser nested(parserSvg("<svg viewBox=\"0 0 5 5\"/>", "viewBox=\"0 0 100 50\""));
    ASSERT_TRUE(nested.parse());
    EXPECT_EQ(nested.viewBox(), QRectF(0, 0, 100, 50));
}

TEST(HBSVGParser, KeyColour)
{
    struct Case
    {
        const char* body;
        std::optional<QRgb> expected;
    };
    // An id marks a key shape when it contains "key" in upper or lower case, as in Key, myKEYshape
    // and key1.
    const Case cases[] = {
        // A group marked as key passes the mark to the next shape.
        {"<g id=\"Key\"><rect fill=\"#123456\"/></g>", qRgb(0x12, 0x34, 0x56)},
        {"<rect fill=\"#ff0000\"/><path id=\"myKEYshape\" fill=\"#00ff00\" d=\"M0 0\"/>", qRgb(0, 255, 0)},
        // A later key shape replaces an earlier one.
        {"<rect id=\"key1\" fill=\"#ff0000\"/><rect id=\"key2\" fill=\"#0000ff\"/>", qRgb(0, 0, 255)},
        // The element's own id counts, not one in its style.
        {"<rect style=\"fill:#ff0000;id:key\"/>", std::nullopt},
        // A gradient-filled key shape has no fill colour.
        {"<rect id=\"key\" fill=\"url(#g)\"/>", std::nullopt},
        {"<rect fill=\"#ff0000\"/>", std::nullopt},
    };
    for (const Case& c : cases) {
        HBSVGParser parser(parserSvg(c.body));
        ASSERT_TRUE(parser.parse()) << c.body;
        // Must hold before the value is read below, as reading an empty optional is undefined.
        ASSERT_EQ(parser.keyColor().has_value(), c.expected.has_value()) << c.body;
        if (c.expected) {
            EXPECT_EQ(parser.keyColor()->rgb(), *c.expected) << c.body;
        }
    }
}

TEST(HBSVGParser, GradientsCollectTheirStopsAndNothingElse)
{
    // The gradient stays open across the rect and the animate element. If the end of either closed
    // it, the stop at 50% would be lost.
    HBSVGParser parser(parserSvg("<defs><linearGradient id=\"g1\" x2=\"1\">"
                           "<stop offset=\"0\" stop-color=\"#ff0000\"/>"
                           "<rect id=\"inside\" width=\"5\" height=\"5\"/>"
                           "<animate id=\"nested\"/>"
                           "<stop offset=\"50%\" style=\"stop-color:#0000ff\"/>"
                           "</linearGradient>"
                           "<radialGradient id=\"g2\" r=\"3\"><stop/></radialGradient></defs>"
                           "<stop offset=\"1\"/>"
                           "<rect id=\"after\" fill=\"url(#g1)\"/>"));
    ASSERT_TRUE(parser.parse());
    ASSERT_EQ(parser.gradients().size(), 2u);
    const HBGradient& first = parser.gradients()[0];
    EXPECT_EQ(first.identifier(), QStringLiteral("g1"));
    ASSERT_EQ(first.stops().size(), 2u);
    EXPECT_EQ(first.stops()[0].stopColor.rgb(), qRgb(255, 0, 0));
    // A percentage is turned into a fraction, 50% into 0.5.
    EXPECT_FLOAT_EQ(first.stops()[1].offset, 0.5f);
    EXPECT_EQ(first.stops()[1].stopColor.rgb(), qRgb(0, 0, 255));
    EXPECT_EQ(parser.gradients()[1].gradientType(), QStringLiteral("radialGradient"));
    // A stop without attributes counts as one. The loose stop after the definitions must not join
    // this gradient, which would then have two.
    EXPECT_EQ(parser.gradients()[1].stops().size(), 1u);
    // The rect inside the gradient is ignored, the one after it read.
    ASSERT_EQ(parser.paths().size(), 1u);
    EXPECT_EQ(parser.paths()[0].identifier(), QStringLiteral("after"));
}

TEST(HBSVGParser, RefusesWhatItCannotReadSafely)
{
    struct Case
    {
        const char* name;
        QByteArray data;
    };
    QByteArray deep = "<svg>";
    // 100,000 open groups, compared with the 100 that the next test expects to be read.
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    // In the nested entities each level is ten times the one before: a is 10 characters, e is
    // 100,000, and the title would grow to 400,000. A document type with an internal subset is
    // refused even when the brackets are empty, before any entity matters.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not XML", QByteArray("just some text")},
        {"unclosed", QByteArray("<svg><rect width=\"1\" height=\"1\"/>")},
        {"billion laughs",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                    "]><svg><title>&e;&e;&e;&e;</title></svg>")},
        {"external entity",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                    "<svg><rect id=\"&x;\"/></svg>")},
        {"empty internal subset", QByteArray("<!DOCTYPE svg []><svg/>")},
        {"undeclared entity", QByteArray("<svg><rect id=\"&x;\"/></svg>")},
        {"deep nesting", deep},
    };
    for (const Case& c : cases) {
        HBSVGParser parser(c.data);
        EXPECT_FALSE(parser.parse()) << c.name;
        // Each refusal has to come with a message, also for empty data.
        EXPECT_FALSE(parser.errorString().isEmpty()) << c.name;
    }

    // What was read before an error stays in the parser.
    HBSVGParser partial(QByteArray("<svg><rect width=\"1\" height=\"1\"/><rect"));
    EXPECT_FALSE(partial.parse());
    // The first rect was complete before the text broke off, so false from parse() does not mean
    // that paths() is empty.
    EXPECT_EQ(partial.paths().size(), 1u);
}

TEST(HBSVGParser, AcceptsTheDocumentTypeLineOfExportedFiles)
{
    // A document type that just names an outside definition is accepted, as it has no internal
    // subset. The character reference &#49; is the digit 1, so the height reads as 10.
    HBSVGParser parser(QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                  "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                                  "<svg viewBox=\"0 0 10 10\"><!-- c --><rect width=\"10\" height=\"&#49;0\"/>"
                                  "<?pi x?></svg>"));
    ASSERT_TRUE(parser.parse()) << parser.errorString().toStdString();
    ASSERT_EQ(parser.paths().size(), 1u);
    EXPECT_EQ(parser.paths()[0].bounds(), QRectF(0, 0, 10, 10));

    // Nesting within the limit is read.
    QByteArray nested = "<svg>";
    for (int i = 0; i < 100; ++i)
        nested += "<g>";
    nested += "<rect/>";
    for (int i = 0; i < 100; ++i)
        nested += "</g>";
    nested += "</svg>";
    HBSVGParser deepButFine(nested);
    // The same kind of nesting as the refused case, but 100 levels deep and properly closed.
    EXPECT_TRUE(deepButFine.parse());
    EXPECT_EQ(deepButFine.paths().size(), 1u);
}

TEST(HBSVGParser, FilesAndBundleResources)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(parserSvg("<rect width=\"2\" height=\"2\"/>", "viewBox=\"0 0 2 2\""));
    // Closing writes out the buffered bytes, which must happen before the parser opens the file by
    // its path.
    file.close();
    HBSVGParser parser = HBSVGParser::parserWithSVGDocument(path);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.viewBox(), QRectF(0, 0, 2, 2));

    HBSVGParser missing = HBSVGParser::parserWithSVGDocument(dir.filePath(QStringLiteral("missing.svg")));
    // Making a parser for a missing file reports nothing by itself. The error appears at parse().
    EXPECT_FALSE(missing.parse());
    EXPECT_FALSE(missing.errorString().isEmpty());

    const auto heart = HBSVGParser::parseFileNamed(QStringLiteral("Content/Shapes/IconArt/heart"));
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->size(), 1u);
    // A name that leads to no drawing gives no value at all, not an empty list.
    EXPECT_FALSE(HBSVGParser::parseFileNamed(QStringLiteral("../Tests/nothing")));
}

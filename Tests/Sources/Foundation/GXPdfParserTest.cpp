#include "Sources/Foundation/GXPdfParser.h"

#include "Tests/Platform/Graphics/PdfFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// "M(x,y) L(x,y) C(c1 c2 end) Z", numbers to six significant digits.
std::string describe(const BezierPath& path)
{
    const auto point = [](const QPointF& p) {
        return QString::number(p.x(), 'g', 6) + QLatin1Char(',') + QString::number(p.y(), 'g', 6);
    };
    QStringList parts;
    for (const BezierPath::Element& element : path.elements()) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            parts << QStringLiteral("M(%1)").arg(point(element.points[0]));
            break;
        case BezierPathElement::LineTo:
            parts << QStringLiteral("L(%1)").arg(point(element.points[0]));
            break;
        case BezierPathElement::CurveTo:
            parts << QStringLiteral("C(%1 %2 %3)")
                         .arg(point(element.points[0]), point(element.points[1]), point(element.points[2]));
            break;
        case BezierPathElement::ClosePath:
            parts << QStringLiteral("Z");
            break;
        }
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

class GXPdfParserTest : public ::testing::Test
{
protected:
    Result<BezierPath> read(const std::vector<std::string>& pages)
    {
        const QString file = m_dir.filePath(QStringLiteral("page%1.pdf").arg(++m_count));
        PdfFixture::write(file, pages);
        return GXPdfParser::parser()->bezierFromPDFPath(file);
    }
    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST_F(GXPdfParserTest, PathOperatorsBecomeTheOutline)
{
    struct Case
    {
        const char* content;
        const char* expected;
        WindingRule rule = WindingRule::NonZero;
    };
    const std::vector<Case> cases = {
        {"q 1 0 0 1 100 200 cm 0 0 m 10 0 l 10 10 l h Q",
         "M(100,200) L(110,200) L(110,210) Z M(100,200)"},
        // The clipping rectangle is discarded by n; the last segment is
        // closed at the end.
        {"0 0 10 10 re W n 0 0 m 5 5 l", "M(0,0) L(5,5) Z M(0,0)"},
        {"10 10 m 20 20 30 30 v", "M(10,10) C(10,10 20,20 30,30) Z M(10,10)"},
        {"10 10 m 20 20 30 30 y", "M(10,10) C(20,20 30,30 30,30) Z M(10,10)"},
        {"1 2 m 3 4 5 6 7 8 c", "M(1,2) C(3,4 5,6 7,8) Z M(1,2)"},
        // Filled sub-paths stay open, except the last.
        {"0 0 m 10 0 l 10 10 l f 20 0 m 30 0 l 30 10 l f",
         "M(0,0) L(10,0) L(10,10) M(20,0) L(30,0) L(30,10) Z M(20,0)"},
        {"0 0 m 10 0 l 10 10 l s", "M(0,0) L(10,0) L(10,10) Z M(0,0)"},
        {"0 0 m 10 0 l 10 10 l B 0 0 m", "M(0,0) L(10,0) L(10,10) Z M(0,0)"},
        {"0 0 m 10 0 l 10 10 l b* 20 20 5 5 re f", "M(0,0) L(10,0) L(10,10) Z M(20,20) L(25,20) L(25,25) L(20,25) Z M(20,20)",
         WindingRule::EvenOdd},
        // A top-level cm is unwound at the end.
        {"2 0 0 2 0 0 cm 0 0 m 5 0 l 5 5 l h", "M(0,0) L(10,0) L(10,10) Z M(0,0)"},
        // What was collected before a level comes back out unchanged.
        {"0 0 m 10 0 l q 2 0 0 2 0 0 cm 10 10 l Q", "M(0,0) L(10,0) L(20,20) Z M(0,0)"},
        // Unbalanced Q changes nothing; other operators are ignored.
        {"Q Q BT /F1 12 Tf (Hello) Tj ET 1 0 0 RG /Perceptual ri 0 0 m 1 0 l S",
         "M(0,0) L(1,0) Z M(0,0)"},
        // An operator whose operands are not all numbers is skipped.
        {"0 0 m (x) 5 l 10 0 l", "M(0,0) L(10,0) Z M(0,0)"},
        // Closing with nothing under construction closes nothing.
        {"h 0 0 m 1 0 l", "M(0,0) L(1,0) Z M(0,0)"},
    };
    for (const Case& c : cases) {
        const Result<BezierPath> path = read({c.content});
        ASSERT_TRUE(path.isOk()) << c.content << ": " << path.error().toStdString();
        EXPECT_EQ(describe(*path), c.expected) << c.content;
        EXPECT_EQ(path->windingRule(), c.rule) << c.content;
    }
}

// The three places where the operator table is mended.
TEST_F(GXPdfParserTest, MendedOperators)
{
    struct Case
    {
        const char* content;
        const char* expected;
        WindingRule rule = WindingRule::NonZero;
    };
    const std::vector<Case> cases = {
        // n discards only the path since the last painting operator.
        {"0 0 10 10 re f 20 20 m 30 30 l n", "M(0,0) L(10,0) L(10,10) L(0,10) Z M(0,0)"},
        {"0 0 m 10 0 l S 5 5 m 6 6 l W n 20 20 m 30 20 l",
         "M(0,0) L(10,0) M(20,20) L(30,20) Z M(20,20)"},
        {"0 0 10 10 re f 50 50 m 60 60 l n n 1 1 m 2 2 l",
         "M(0,0) L(10,0) L(10,10) L(0,10) Z M(1,1) L(2,2) Z M(1,1)"},
        // Several cm in one level: the newest applies first (scale, then
        // move), not the other way round.
        {"q 1 0 0 1 100 0 cm 2 0 0 2 0 0 cm 0 0 m 10 0 l 10 10 l h Q",
         "M(100,0) L(120,0) L(120,20) Z M(100,0)"},
        {"q 0 1 -1 0 0 0 cm 1 0 0 1 10 0 cm 0 0 m 1 0 l Q", "M(0,10) L(0,11) Z M(0,10)"},
        {"1 0 0 1 100 0 cm 2 0 0 2 0 0 cm 10 0 m 10 10 l", "M(120,0) L(120,20) Z M(120,0)"},
        // f* and B* choose the even-odd rule as b* does.
        {"0 0 m 10 0 l 10 10 l f*", "M(0,0) L(10,0) L(10,10) Z M(0,0)", WindingRule::EvenOdd},
        {"0 0 m 10 0 l 10 10 l B*", "M(0,0) L(10,0) L(10,10) Z M(0,0)", WindingRule::EvenOdd},
        {"0 0 m 10 0 l 10 10 l f", "M(0,0) L(10,0) L(10,10) Z M(0,0)", WindingRule::NonZero},
    };
    for (const Case& c : cases) {
        const Result<BezierPath> path = read({c.content});
        ASSERT_TRUE(path.isOk()) << c.content << ": " << path.error().toStdString();
        EXPECT_EQ(describe(*path), c.expected) << c.content;
        EXPECT_EQ(path->windingRule(), c.rule) << c.content;
    }
}

TEST_F(GXPdfParserTest, BrokenStreamsFailInsteadOfDrawingWrongly)
{
    struct Case
    {
        const char* content;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {"5 5 l 10 0 l", "no vector drawing"}, // every segment left out
        {"0 0 m 0 0 0 0 0 0 cm 1 1 l", "Singular"},
        {"q 1 2 2 4 5 5 cm 0 0 m 1 1 l Q", "Singular"},
        {"1e300 0 0 1e300 0 0 cm", "no vector drawing"}, // no exponents in PDF: not numbers
        {"0 0 m ] 1 1 l", "Malformed"},
        {nullptr, "out of range"}, // a huge scale of a huge point, below
        // Nothing drawn, or everything discarded.
        {"", "no vector drawing"},
        {"BT (text only) Tj ET", "no vector drawing"},
        {"0 0 m 5 5 l n", "no vector drawing"},
    };
    // PDF numbers have no exponent: 10^200 written out.
    const std::string huge = "1" + std::string(200, '0');
    const std::string tiny = "0." + std::string(199, '0') + "1";
    const std::string outOfRange = huge + " 0 0 " + tiny + " 0 0 cm 0 0 m " + huge + " 0 l";
    for (const Case& c : cases) {
        const char* content = c.content ? c.content : outOfRange.c_str();
        const Result<BezierPath> path = read({content});
        ASSERT_FALSE(path.isOk()) << content;
        EXPECT_TRUE(path.error().contains(QLatin1String(c.errorPart), Qt::CaseInsensitive))
            << content << ": " << path.error().toStdString();
    }

    // Only the first page is read.
    const Result<BezierPath> blankFirst = read({"", "0 0 m 1 1 l"});
    EXPECT_FALSE(blankFirst.isOk());
    const Result<BezierPath> drawnFirst = read({"0 0 m 1 1 l", ""});
    EXPECT_TRUE(drawnFirst.isOk());
}

TEST_F(GXPdfParserTest, SegmentsWithoutACurrentPointAreLeftOutAndTheRestIsRead)
{
    struct Case
    {
        const char* content;
        const char* survives;
        qsizetype leftOut;
    };
    const std::vector<Case> cases = {
        {"5 5 l 0 0 m 10 0 l 10 10 l h", "M(0,0) L(10,0) L(10,10) Z M(0,0)", 1},
        {"1 2 3 4 5 6 c 0 0 m 10 0 l", "M(0,0) L(10,0) Z M(0,0)", 1},
        {"20 20 30 30 v 40 40 50 50 y 0 0 m 10 0 l", "M(0,0) L(10,0) Z M(0,0)", 2},
        // Painting and n end the current point.
        {"0 0 m 1 1 l f 2 2 l 5 5 m 6 6 l", "M(0,0) L(1,1) M(5,5) L(6,6) Z M(5,5)", 1},
        {"0 0 m 1 1 l n 2 2 l 5 5 m 6 6 l", "M(5,5) L(6,6) Z M(5,5)", 1},
        {"0 0 m 10 0 l", "M(0,0) L(10,0) Z M(0,0)", 0},
    };
    for (const Case& c : cases) {
        GXPdfParser parser;
        const Result<BezierPath> path = parser.bezierFromContentStream(c.content, QStringLiteral("stream"));
        ASSERT_TRUE(path.isOk()) << c.content << ": " << path.error().toStdString();
        EXPECT_EQ(describe(*path), c.survives) << c.content;
        EXPECT_EQ(parser.segmentsWithoutCurrentPoint(), c.leftOut) << c.content;
    }
    // The file route reads on the same way.
    const Result<BezierPath> fromFile = read({"5 5 l 0 0 m 10 0 l"});
    ASSERT_TRUE(fromFile.isOk()) << fromFile.error().toStdString();
    EXPECT_EQ(describe(*fromFile), "M(0,0) L(10,0) Z M(0,0)");
}

TEST_F(GXPdfParserTest, UnreadableFilesFail)
{
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    PdfFixture::Options options;
    options.userPassword = "secret";
    PdfFixture::write(locked, {"0 0 m 1 1 l"}, options);
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.pdf"));
    PdfFixture::writeBytes(garbage, QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF"));
    const QString truncated = m_dir.filePath(QStringLiteral("truncated.pdf"));
    {
        const QString whole = m_dir.filePath(QStringLiteral("whole.pdf"));
        PdfFixture::write(whole, {"0 0 m 1 1 l"});
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PdfFixture::writeBytes(truncated, file.readAll().left(40));
    }

    auto parser = GXPdfParser::parser();
    for (const QString& file : {locked, garbage, truncated, m_dir.filePath(QStringLiteral("missing.pdf"))}) {
        const Result<BezierPath> path = parser->bezierFromPDFPath(file);
        EXPECT_FALSE(path.isOk()) << file.toStdString();
        EXPECT_FALSE(path.error().isEmpty());
    }
    EXPECT_TRUE(parser->bezierFromPDFPath(locked).error().contains(QStringLiteral("locked")));
    // The parser is reusable after a failure and starts afresh.
    const QString good = m_dir.filePath(QStringLiteral("good.pdf"));
    PdfFixture::write(good, {"0 0 m 3 0 l 3 3 l h"});
    const Result<BezierPath> path = parser->bezierFromPDFPath(good);
    ASSERT_TRUE(path.isOk());
    EXPECT_EQ(describe(*path), "M(0,0) L(3,0) L(3,3) Z M(0,0)");
    EXPECT_TRUE(parser->transformStack().empty());
}

} // namespace

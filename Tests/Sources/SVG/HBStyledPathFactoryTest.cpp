/*
 * Checks how SVG text becomes paths, colours and gradients by feeding literal strings in and
 * comparing the whole result. Path strings are first split into a command list, which a factory
 * instance turns into a path; describe() then flattens that path into text, so one string
 * comparison covers element types, order and coordinates. Shapes, point lists and gradients enter
 * through an element name with its attribute map, as they would from a document. Colour lookup,
 * style text and the number scanner are also tested directly, because the other results rest on
 * them. Many expectations pin deliberately narrow reading rules, so a more lenient parser would
 * fail here.
 */
#include "Sources/SVG/HBStyledPathFactory.h"

#include "Sources/SVG/DictionaryUtilities.h"
#include "Sources/SVG/HBScanner.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The elements of an outline as text: "M10,20 L15,15 C0,10 10,10 10,0 Z".
std::string describe(const BezierPath& path)
{
    // Rounding to four decimals makes 6.66666… print as 6.6667, so expectations can be short
    // literals. A tiny negative such as -0.00001 rounds to -0.0, which compares equal to 0.0 and
    // is replaced by plain zero, so the text says 0 and not -0.
    auto number = [](double value) {
        const double rounded = std::round(value * 10000.0) / 10000.0;
        return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 10);
    };
    auto point = [&](const QPointF& p) { return number(p.x()) + QLatin1Char(',') + number(p.y()); };
    QStringList parts;
    for (const BezierPath::Element& element : path.elements()) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            parts << QStringLiteral("M") + point(element.points[0]);
            break;
        case BezierPathElement::LineTo:
            parts << QStringLiteral("L") + point(element.points[0]);
            break;
        case BezierPathElement::CurveTo:
            parts << QStringLiteral("C") + point(element.points[0]) + QLatin1Char(' ') + point(element.points[1])
                         + QLatin1Char(' ') + point(element.points[2]);
            break;
        // A close carries no coordinates. The "M10,20" that follows a "Z" in the expectations is a
        // separate MoveTo element held by the path, not something added here.
        case BezierPathElement::ClosePath:
            parts << QStringLiteral("Z");
            break;
        }
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

std::string pathFromData(const char* data)
{
    // A new factory for each string, so nothing an instance may hold from one row can reach the
    // next.
    HBStyledPathFactory factory;
    return describe(factory.bezierPathFromCommandList(
        HBStyledPathFactory::commandListForCommandString(QString::fromUtf8(data))));
}

// One row of a table: path data and the describe() text it must give. The data is also streamed as
// the failure message, so it identifies the row.
struct PathCase
{
    const char* data;
    const char* expected;
};

} // namespace

TEST(HBStyledPathFactory, PathDataReadsTheSubsetWithItsOwnNumberRules)
{
    // After a number one separator character is passed over. In "M.5.5" the first number is .5,
    // the second dot is taken as the separator and 5 remains, giving 0.5,5. In "M 10 , 20" the
    // space is that separator, the comma then cannot start a number, the move fails, and the line
    // after it has no start point, so the path is empty. A minus sign is not swallowed: "M10-20"
    // gives 10,-20.
    const PathCase cases[] = {
        {"M10,20 l5-5 h10 v-10 z", "M10,20 L15,15 L25,15 L25,5 Z M10,20"},
        // Arcs are skipped.
        {"M0 0 A5 5 0 0 1 10 10 L20 0", "M0,0 L20,0"},
        // One argument set per command; one separator character.
        {"M10 20 30 40", "M10,20"},
        {"M.5.5", "M0.5,5"},
        {"M10-20L-5-5", "M10,-20 L-5,-5"},
        {"M1e2 1E-1 L+5 +5", "M100,0.1 L5,5"},
        {"M 10 , 20 L1 1", ""},
        // Smooth curves reflect only after a cubic.
        {"M0 0 L10 0 S20 10 30 0", "M0,0 L10,0 C10,0 20,10 30,0"},
        {"M0 0 C0 10 10 10 10 0 S20 10 30 0", "M0,0 C0,10 10,10 10,0 C10,-10 20,10 30,0"},
        {"M0 0 c1 1 2 2 3 3 s1 1 2 2", "M0,0 C1,1 2,2 3,3 C4,4 4,4 5,5"},
        {"M0 0 C0 10 10 10 10 0 A1 1 0 0 0 5 5 S20 10 30 0", "M0,0 C0,10 10,10 10,0 C10,0 20,10 30,0"},
        // Quadratic curves become the equivalent cubic.
        {"M0 0 Q10 20 20 0", "M0,0 C6.6667,13.3333 13.3333,13.3333 20,0"},
        {"M10 10 q5 10 10 0", "M10,10 C13.3333,16.6667 16.6667,16.6667 20,10"},
        {"M10 10 c0 10 10 10 10 0", "M10,10 C10,20 20,20 20,10"},
        // H and V read a missing number as 0.
        {"M10 10 H 20", "M10,10 L20,10"},
        {"M10 10 h", "M10,10 L10,10"},
        {"M10 10 V", "M10,10 L10,0"},
        // After a close the current point is the sub-path's start.
        {"M0 0 L10 10 Z L20 0", "M0,0 L10,10 Z M0,0 L20,0"},
        {"M5 5 m5 5 l1 0", "M10,10 L11,10"},
        // Text before the first command letter, unknown letters, T.
        {"garbage M1 1", "M1,1"},
        {"M0 0 T10 10 L5 5", "M0,0 L5,5"},
        {"", ""},
    };
    // The curve rows can be checked by hand. Reflecting (10,10) about the end point (10,0) gives
    // (10,-10), the first control point of the smooth curve. For Q10 20 20 0 from the origin, each
    // cubic control lies two thirds of the way from an end to (10,20): (6.6667,13.3333) and
    // (13.3333,13.3333).
    for (const PathCase& c : cases)
        EXPECT_EQ(pathFromData(c.data), c.expected) << c.data;
}

TEST(HBStyledPathFactory, HostilePathDataGivesClampedWorkNotFaults)
{
    // A failed command leaves the current point alone and reading goes on with the next letter, so
    // L3 3 after an unreadable line still starts at 0,0. Overflow and underflow differ: 1e39
    // exceeds the largest float, about 3.4e38, and rejects the command, while 1e-60 becomes 0 and
    // is kept. Repeated closes collapse into one.
    const PathCase cases[] = {
        // Drawing before any move has no start point: skipped up to the move.
        {"L10 10 Z C1 2 3 4 5 6 H4 V4 M5 5 L6 6", "M5,5 L6,6"},
        {"xyz", ""},
        // Numbers beyond single precision are unreadable, never infinite.
        {"M1e39 5 L1 1", ""},
        {"M0 0 L1e39 1e39 L3 3", "M0,0 L3,3"},
        {"M0 0 Linf nan", "M0,0"},
        {"M0 0 L1e-60 2", "M0,0 L0,2"},
        // Commands whose numbers stop early are skipped.
        {"M10,20 L", "M10,20"},
        {"M10,20 L5", "M10,20"},
        {"M10,20 C1 2 3 4 5", "M10,20"},
        {"M10,20 Q1 2", "M10,20"},
        {"M", ""},
        {"M-", ""},
        {"M.", ""},
        {"M1 1 ZZZZzzzz", "M1,1 Z M1,1"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(pathFromData(c.data), c.expected) << c.data;

    // A long chain of commands costs time in proportion, nothing more.
    QString longData = QStringLiteral("M0 0");
    // The first round appends "L0 0", a line of no length from the start point. It counts as an
    // element too, hence 20000 lines plus the move make 20001.
    for (int i = 0; i < 20000; ++i)
        longData += QStringLiteral(" L%1 %2").arg(i % 100).arg(i % 37);
    HBStyledPathFactory factory;
    const BezierPath path =
        factory.bezierPathFromCommandList(HBStyledPathFactory::commandListForCommandString(longData));
    EXPECT_EQ(path.elementCount(), 20001);

    // Millions of one-letter commands and of points are read one at a time.
    HBAttributes attributes{{QStringLiteral("d"), QStringLiteral("M0 0") + QString(2'000'000, QLatin1Char('Z'))}};
    EXPECT_EQ(describe(HBStyledPathFactory::styledPathFromElementName(QStringLiteral("path"), attributes)->path()),
              "M0,0 Z M0,0");
    // Each repeat is one pair with a trailing space. Equal neighbouring points are not merged and
    // the last space adds no point, so the count is exactly one move and 499,999 lines.
    attributes = {{QStringLiteral("points"), QStringLiteral("1,2 ").repeated(500'000)}};
    EXPECT_EQ(HBStyledPathFactory::styledPathFromElementName(QStringLiteral("polyline"), attributes)
                  ->path()
                  .elementCount(),
              500'000);
}

TEST(HBStyledPathFactory, PointsListsArePairsSeparatedBySingleSpaces)
{
    // The double space before 30,10 leaves an empty piece between two separators, which yields no
    // command. The first pair becomes the move and the later ones become lines.
    EXPECT_EQ(HBStyledPathFactory::commandListForPolylineString(QStringLiteral("10,10 20,20  30,10")),
              (QStringList{QStringLiteral("M10,10"), QStringLiteral("L20,20"), QStringLiteral("L30,10")}));

    HBAttributes attributes{{QStringLiteral("points"), QStringLiteral("10,10 20,20  30,10")}};
    EXPECT_EQ(describe(HBStyledPathFactory::styledPathFromElementName(QStringLiteral("polyline"), attributes)->path()),
              "M10,10 L20,20 L30,10");
    // A polygon reads its points as a polyline does and then closes, which brings the extra move
    // back to the first point.
    EXPECT_EQ(describe(HBStyledPathFactory::styledPathFromElementName(QStringLiteral("polygon"), attributes)->path()),
              "M10,10 L20,20 L30,10 Z M10,10");
    // Coordinates separated only by spaces are not pairs: nothing is read.
    attributes.insert(QStringLiteral("points"), QStringLiteral("10 10 20 20"));
    EXPECT_TRUE(HBStyledPathFactory::styledPathFromElementName(QStringLiteral("polyline"), attributes)->path().isEmpty());
}

TEST(HBStyledPathFactory, ShapeElements)
{
    // Returns the factory's optional result as it is, so the cases can test both what a shape
    // looks like and that a name gives no shape.
    auto shape = [](const char* name, HBAttributes attributes) {
        return HBStyledPathFactory::styledPathFromElementName(QString::fromLatin1(name), attributes);
    };
    const auto circle = shape("circle", {{"cx", "10"}, {"cy", "10"}, {"r", "5"}});
    ASSERT_TRUE(circle);
    // Centre 10 minus radius 5 gives the left and top edge 5, and twice the radius gives the size
    // 10.
    EXPECT_EQ(circle->bounds(), QRectF(5, 5, 10, 10));

    // The unit in "10px" is dropped. The box starts at 10 - 4 = 6 and 20 - 2 = 18 and is twice the
    // radii in size.
    const auto ellipse = shape("ellipse", {{"cx", "10px"}, {"cy", "20"}, {"rx", "4"}, {"ry", "2"}});
    EXPECT_EQ(ellipse->bounds(), QRectF(6, 18, 8, 4));

    // Corner radii are not read: the corners stay sharp.
    const auto rect = shape("rect", {{"x", "1"}, {"y", "2"}, {"width", "30"}, {"height", "40"}, {"rx", "5"}});
    EXPECT_EQ(rect->bounds(), QRectF(1, 2, 30, 40));
    // Rounded corners would have the same bounds, so the absence of curve elements is what shows
    // that rx had no effect.
    for (const auto& element : rect->path().elements())
        EXPECT_NE(element.type, BezierPathElement::CurveTo);

    EXPECT_EQ(describe(shape("line", {{"x1", "1"}, {"y1", "2"}, {"x2", "3"}, {"y2", "4"}})->path()), "M1,2 L3,4");
    // Absent numbers are 0; words are 0.
    EXPECT_EQ(describe(shape("line", {{"x2", "abc"}, {"y2", "7"}})->path()), "M0,0 L0,7");

    // Element names are matched exactly: a group, a capitalised name and a prefixed name each give
    // an empty result.
    EXPECT_FALSE(shape("g", {}));
    EXPECT_FALSE(shape("Rect", {}));
    EXPECT_FALSE(shape("svg:rect", {}));
}

TEST(HBStyledPathFactory, PresentationPropertiesComeFromTheStyleWhenThereIsOne)
{
    auto shape = [](HBAttributes attributes) {
        // The map is a copy, so every call gets the same drawable data next to the properties
        // under test.
        attributes.insert(QStringLiteral("d"), QStringLiteral("M0 0 L10 10"));
        return *HBStyledPathFactory::styledPathFromElementName(QStringLiteral("path"), attributes);
    };

    // The fill attribute is ignored because a style is present.
    const HBStyledPath styled = shape({{"fill", "green"}, {"id", "a"}, {"style", "stroke:#000000"}});
    ASSERT_TRUE(styled.fillColor());
    EXPECT_EQ(styled.fillColor()->rgb(), QColor(Qt::black).rgb());
    EXPECT_FALSE(styled.identifier());

    const HBStyledPath plain = shape({});
    EXPECT_EQ(plain.fillColor()->rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(plain.fillOpacity(), 1.0);
    EXPECT_EQ(plain.path().lineWidth(), 0.0);
    EXPECT_EQ(plain.path().miterLimit(), 10.0);
    EXPECT_EQ(plain.path().lineCapStyle(), LineCapStyle::Butt);
    EXPECT_EQ(plain.path().lineJoinStyle(), LineJoinStyle::Miter);
    EXPECT_TRUE(plain.path().lineDashPattern().empty());
    // The changed colours are kept apart from the colours that were read and start out unset.
    EXPECT_FALSE(plain.changedFillColor());
    EXPECT_FALSE(plain.changedStrokeColor());

    const HBStyledPath gradient = shape({{"fill", "url(#g1)"}});
    EXPECT_FALSE(gradient.fillColor());
    // The reference is stored as the bare id without "url(#" and ")". A fill of "none" has no
    // colour either, so a missing fill colour alone does not tell the two apart.
    EXPECT_EQ(gradient.fillColorURL(), QStringLiteral("g1"));
    EXPECT_FALSE(shape({{"fill", "none"}}).fillColor());

    const HBStyledPath stroked = shape({{"id", "s"},
                                        {"stroke", "#FF8000"},
                                        {"stroke-width", "2.5px"},
                                        {"stroke-dasharray", "5,3, 1"},
                                        {"stroke-miterlimit", "4"},
                                        {"stroke-linecap", "round"},
                                        {"stroke-linejoin", "bevel"},
                                        {"fill-opacity", "0.5"}});
    EXPECT_EQ(stroked.identifier(), QStringLiteral("s"));
    EXPECT_EQ(stroked.path().lineWidth(), 2.5);
    // The dash list is split at commas and a space before a number is allowed, so " 1" reads as 1.
    // Without a comma the text is a single piece, and reading stops at the space after 5.
    EXPECT_EQ(stroked.path().lineDashPattern(), (std::vector<qreal>{5, 3, 1}));
    EXPECT_EQ(stroked.path().lineDashPhase(), 0.0);
    EXPECT_EQ(stroked.path().miterLimit(), 4.0);
    EXPECT_EQ(stroked.path().lineCapStyle(), LineCapStyle::Round);
    EXPECT_EQ(stroked.path().lineJoinStyle(), LineJoinStyle::Bevel);
    EXPECT_EQ(stroked.fillOpacity(), 0.5);
    // A dash list with spaces only is one number.
    EXPECT_EQ(shape({{"stroke-dasharray", "5 3"}}).path().lineDashPattern(), (std::vector<qreal>{5}));
    // "square" is a word for caps, not joins. As a join it ends as Bevel, unlike an absent join,
    // which is Miter in the defaults above.
    EXPECT_EQ(shape({{"stroke-linecap", "square"}, {"stroke-linejoin", "square"}}).path().lineJoinStyle(),
              LineJoinStyle::Bevel);
    EXPECT_EQ(shape({{"stroke-linejoin", "round"}}).path().lineJoinStyle(), LineJoinStyle::Round);
}

TEST(HBStyledPathFactory, ColoursOfFillAndStrokeValues)
{
    struct ColorCase
    {
        const char* value; // nullptr: absent
        bool hasColor;
        double red, green, blue;
    };
    // The digits are read as one hexadecimal number whose low 24 bits are the colour. "#fff" is
    // 0x000fff, so red is 0, green 0x0f = 15 and blue 255; "#12345678" loses its top byte 0x12;
    // "#00ff00zz" stops at the first z.
    const ColorCase cases[] = {
        // Short forms are not expanded.
        {"#fff", true, 0, 15 / 255.0, 1},
        {"#FF8000", true, 1, 128 / 255.0, 0},
        {"#123456", true, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0},
        {"#12345678", true, 0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0},
        {"#", true, 0, 0, 0},
        {"#00ff00zz", true, 0, 1, 0},
        {nullptr, true, 0, 0, 0},
        {"none", false, 0, 0, 0},
        {"red", true, 1, 0, 0},
        {"RED", true, 1, 0, 0},
        // Names found nowhere and colour functions are white.
        {"notacolour", true, 1, 1, 1},
        {"rgb(255,0,0)", true, 1, 1, 1},
        {"", true, 1, 1, 1},
    };
    for (const ColorCase& c : cases) {
        HBAttributes attributes;
        // A null value leaves the key out, which is not the same as an empty value: the absent key
        // gives black, the empty text white.
        if (c.value)
            attributes.insert(QStringLiteral("fill"), QString::fromLatin1(c.value));
        const auto color = DictionaryUtilities::fillColorForKey(attributes, QStringLiteral("fill"));
        // The assertion stops the test on a mismatch, so past it a missing colour can only be the
        // expected one of the "none" row, which has no channels to compare.
        ASSERT_EQ(color.has_value(), c.hasColor) << (c.value ? c.value : "(absent)");
        if (!color)
            continue;
        // QColor keeps 16-bit channels and returns floats, so fractions such as 15/255 are not
        // exact. The tolerance is far below one 8-bit step, about 0.0039, so a channel off by one
        // would still fail.
        EXPECT_NEAR(color->redF(), c.red, 1e-4) << c.value;
        EXPECT_NEAR(color->greenF(), c.green, 1e-4) << c.value;
        EXPECT_NEAR(color->blueF(), c.blue, 1e-4) << c.value;
        EXPECT_EQ(color->alphaF(), 1.0f) << c.value;
    }
    // A gradient reference is no colour as a fill; as a stroke it is a word.
    const HBAttributes url{{QStringLiteral("fill"), QStringLiteral("url(#g)")}};
    EXPECT_FALSE(DictionaryUtilities::fillColorForKey(url, QStringLiteral("fill")));
    // The same map and key are read by both functions, so the difference comes from the function
    // alone. The stroke version treats the reference as an unknown name, hence white.
    EXPECT_EQ(DictionaryUtilities::strokeColorForKey(url, QStringLiteral("fill"))->rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(DictionaryUtilities::strokeColorForKey({}, QStringLiteral("stroke"))->rgb(), QColor(Qt::black).rgb());
}

TEST(HBStyledPathFactory, StyleTextAndGradientReferences)
{
    struct StyleCase
    {
        const char* style;
        HBAttributes expected;
    };
    // Declarations are split at semicolons and each at its first colon, so "a:b:c" keeps "b:c" as
    // the value. Spaces before a name or a value are dropped but those after are kept, which gives
    // the key "stroke " in the first row. A declaration with no colon, no name or no value is left
    // out, and of two equal names the later wins.
    const StyleCase cases[] = {
        {"fill:#000000; stroke : red ;", {{"fill", "#000000"}, {"stroke ", "red "}}},
        {"  fill:   red", {{"fill", "red"}}},
        {"fill;stroke:blue", {{"stroke", "blue"}}},
        {"fill:;stroke:blue;:x", {{"stroke", "blue"}}},
        {"a:b:c", {{"a", "b:c"}}},
        {"fill:red;fill:blue", {{"fill", "blue"}}},
        {"", {}},
    };
    for (const StyleCase& c : cases)
        EXPECT_EQ(HBStyledPathFactory::dictionaryFromStyleString(QString::fromLatin1(c.style)), c.expected) << c.style;

    struct UrlCase
    {
        const char* text;
        const char* id; // nullptr: none
    };
    // The text has to begin with exactly "url(#" and hold a non-empty id. The closing bracket may
    // be missing, but a space, tab or quote in the id rejects the whole reference.
    const UrlCase urls[] = {
        {"url(#g1)", "g1"}, {"url(#abc", "abc"},  {"url('#g1')", nullptr}, {"url( #g1)", nullptr},
        {"url(#)", nullptr}, {"#g1", nullptr},     {"url(#a b)", nullptr}, {"url(#g1 )", nullptr},
        {"url(#g1\t)", nullptr}, {"url(#\"g1\")", nullptr}, {"url(#g1\")", nullptr},
    };
    for (const UrlCase& c : urls) {
        const auto id = HBStyledPathFactory::urlStringFromString(QString::fromLatin1(c.text));
        if (c.id) {
            // Comparing an optional with a plain string succeeds only when it holds a value, so
            // this branch checks presence as well as the id.
            EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.text;
        } else {
            EXPECT_FALSE(id) << c.text;
        }
    }
}

TEST(HBStyledPathFactory, GradientsAndStops)
{
    const auto linear = HBStyledPathFactory::gradientFromElementName(
        QStringLiteral("linearGradient"),
        {{"id", "g"}, {"x1", "0"}, {"y1", "1"}, {"x2", "100%"}, {"y2", "3"}, {"gradientUnits", "userSpaceOnUse"}});
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->gradientType(), QStringLiteral("linearGradient"));
    EXPECT_EQ(linear->identifier(), QStringLiteral("g"));
    EXPECT_EQ(linear->gradientUnits(), QStringLiteral("userSpaceOnUse"));
    EXPECT_EQ(linear->point1(), QPointF(0, 1));
    // Percentages are read as plain numbers.
    EXPECT_EQ(linear->point2(), QPointF(100, 3));
    EXPECT_EQ(linear->radius(), 0.0f);

    // Each attribute has its own number, so a mix-up between the focus, the centre and the radius
    // would show.
    const auto radial = HBStyledPathFactory::gradientFromElementName(
        QStringLiteral("radialGradient"), {{"fx", "1"}, {"fy", "2"}, {"cx", "3"}, {"cy", "4"}, {"r", "5"}});
    EXPECT_EQ(radial->pointF(), QPointF(1, 2));
    EXPECT_EQ(radial->pointC(), QPointF(3, 4));
    EXPECT_EQ(radial->radius(), 5.0f);
    EXPECT_FALSE(radial->identifier());
    EXPECT_FALSE(HBStyledPathFactory::gradientFromElementName(QStringLiteral("pattern"), {}));

    const QString stop = QStringLiteral("stop");
    // Unlike the coordinates above, an offset does honour the percent sign: 50% is divided by 100
    // and matches the plain 0.5.
    EXPECT_FLOAT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {{"offset", "50%"}}).offset, 0.5f);
    EXPECT_FLOAT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {{"offset", "0.5"}}).offset, 0.5f);
    // Without a colour, or with "none", the stop is white.
    EXPECT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {}).stopColor.rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {{"stop-color", "none"}}).stopColor.rgb(),
              QColor(Qt::white).rgb());
    EXPECT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {{"stop-color", "#0000ff"}}).stopColor.rgb(),
              QColor(Qt::blue).rgb());
    // The style's declaration wins over the attribute.
    EXPECT_EQ(HBStyledPathFactory::gradientStopFromName(stop, {{"stop-color", "#0000ff"},
                                                               {"style", "stop-color:#ff0000"}})
                  .stopColor.rgb(),
              QColor(Qt::red).rgb());
}

TEST(HBScanner, NumbersAndSeparators)
{
    HBScanner scanner(QStringLiteral("L10,-20"));
    EXPECT_EQ(scanner.initialCharacter(), QStringLiteral("L"));
    QPointF point;
    ASSERT_TRUE(scanner.scanPoint(point));
    EXPECT_EQ(point, QPointF(10, -20));
    EXPECT_TRUE(scanner.isAtEnd());
    // At the end of the text the scanner stays usable: asking for a character gives an empty
    // string, stepping on does nothing harmful and reading a number reports failure.
    EXPECT_EQ(scanner.currentCharacter(), QString());
    scanner.conditionallyIncrement();
    EXPECT_FALSE(scanner.scanFloat());

    // A failed point leaves the point as it was.
    HBScanner half(QStringLiteral("M5"));
    // The preset value differs from the 5 in the text, so a half-written point would be noticed.
    point = QPointF(1, 1);
    EXPECT_FALSE(half.scanPoint(point));
    EXPECT_EQ(point, QPointF(1, 1));

    struct NumberCase
    {
        const char* text;
        std::optional<double> value;
    };
    // A dangling exponent is ignored, so "2e" is 2. Too large a number has no value, while too
    // small a one becomes 0. Negative zero equals 0.0 in the comparison, so its sign is not
    // checked.
    const NumberCase numbers[] = {
        {"  12.5px", 12.5}, {"5.", 5.0}, {".25", 0.25}, {"-0", 0.0}, {"+3", 3.0}, {"2e", 2.0},
        {"1e3", 1000.0},    {".", {}},   {"-", {}},     {"abc", {}}, {"inf", {}}, {"nan", {}},
        {"1e400", {}},      {"1e-400", 0.0},
    };
    for (const NumberCase& c : numbers) {
        HBScanner s(QString::fromLatin1(c.text));
        EXPECT_EQ(s.scanDouble(), c.value) << c.text;
    }
    HBScanner big(QStringLiteral("1e39"));
    // 1e39 fits a double but not a float. The failed read leaves the position at 0, so the same
    // text could be read again another way.
    EXPECT_FALSE(big.scanFloat());
    EXPECT_EQ(big.scanLocation(), 0);
    EXPECT_EQ(DictionaryUtilities::leadingNumber(QStringLiteral("1e39")), 0.0f);
}

/*
 * Measures and truncates text, unpacks geometry and 3D values boxed in QVariant, and offers small
 * helpers for transforms and index sets. Measuring runs along one path: the plain-text overloads
 * wrap their string in an AttributedString, the width-only and height-only forms leave the other
 * extent unlimited, and layoutSize hands the work to ParagraphLayout. Truncation repeats these
 * measurements on shorter and shorter texts. The functions keep no state between calls.
 */
#include "Sources/Foundation/ValueAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Foundation/ParagraphLayout.h"

#include <QColor>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

namespace ValueAdditions {

namespace {

// ---- Text layout

// Lays the text out in a box of the width and height (either may be
// unlimited) at the controls' resolution and answers the used size: the
// widest line plus its padding, and the height of the lines that fitted. The
// line after a final line break is never made, so it does not count.
QSizeF layoutSize(const AttributedString& text, double width, double height)
{
    if (text.isEmpty())
        return QSizeF(0.0, 0.0);
    ParagraphLayout::Options options;
    options.width = width;
    options.height = height;
    options.resolution = ParagraphLayout::Resolution::Controls;
    const ParagraphLayout::Text laidOut = ParagraphLayout::layOut(text, options, false);
    if (!laidOut.laidOut)
        return QSizeF(0.0, 0.0);
    // The padding counts once on each side, so the answer is the width of the whole box, not of
    // the glyphs alone.
    return QSizeF(laidOut.width + 2.0 * options.padding, laidOut.height);
}

// The index at which the character before `index` begins (a surrogate pair
// is one character).
qsizetype previousCharacter(const QString& string, qsizetype index)
{
    if (index <= 0)
        return 0;
    --index;
    // Stepping back from the end of "a" plus an emoji (length 3) lands on the low surrogate at 2
    // and moves on to 1, so a cut never splits the pair.
    if (index > 0 && string.at(index).isLowSurrogate() && string.at(index - 1).isHighSurrogate())
        --index;
    return index;
}

// The first `keep` characters of the text followed by "…" in the attributes
// of the character it replaces.
AttributedString withEllipsis(const AttributedString& text, qsizetype keep)
{
    // `keep` counts UTF-16 units and must be less than the text's length, because the attributes
    // at that index are read below for the ellipsis.
    AttributedString result(text.string().left(keep) + QChar(0x2026));
    for (const AttributedString::Run& run : text.runs()) {
        if (run.start >= keep)
            break;
        // The run that crosses the cut is clipped to it: with keep 5, a run starting at 3 with
        // length 6 covers only 2 units.
        result.setAttributes(run.attributes, run.start, std::min(run.length, keep - run.start));
    }
    result.setAttributes(text.attributesAt(keep), keep, 1);
    return result;
}

// Measures twice, each time with one side of the box fixed. The width is taken with unlimited
// room, so lines are not wrapped for it: a text that would fit only by wrapping does not pass.
bool fits(const AttributedString& text, float width, float height)
{
    return !(width < widthForHeight(text, height) || height < heightForWidth(text, width));
}

// ---- Font names

QString postScriptName(const QFont& font)
{
    // A font without a known PostScript name is reported by its family, so fontNames still has an
    // entry for it.
    const QString name = ApplicationFonts::postScriptName(font);
    return name.isEmpty() ? font.family() : name;
}

// Shared answer of the font overloads when no font is given: logs the calling method's name and
// measures the text as zero instead of failing.
QSizeF nilFont(const char* method)
{
    qCWarning(lcFoundation).noquote() << QStringLiteral("[QString %1]: Internal Error 561-3810: Nil font")
                                         .arg(QString::fromLatin1(method));
    return QSizeF(0.0, 0.0);
}

} // namespace

// ---- Boxed geometry ------------------------------------------------------------

double x(const QVariant& point)
{
    // A variant that cannot be converted to a point reads as (0, 0).
    return point.toPointF().x();
}

double y(const QVariant& point)
{
    return point.toPointF().y();
}

double width(const QVariant& size)
{
    // A variant that holds no size converts to an invalid QSizeF, whose width and height are -1
    // rather than 0.
    return size.toSizeF().width();
}

double height(const QVariant& size)
{
    return size.toSizeF().height();
}

QPointF origin(const QVariant& rect)
{
    return rect.toRectF().topLeft();
}

QSizeF rectSize(const QVariant& rect)
{
    return rect.toRectF().size();
}

double minX(const QVariant& rect)
{
    return rect.toRectF().x();
}

double minY(const QVariant& rect)
{
    return rect.toRectF().y();
}

double maxX(const QVariant& rect)
{
    const QRectF r = rect.toRectF();
    // Computed from the stored width without normalising, so a rectangle with a negative width has
    // its maxX to the left of its minX.
    return r.x() + r.width();
}

double maxY(const QVariant& rect)
{
    const QRectF r = rect.toRectF();
    return r.y() + r.height();
}

QPointF centerPoint(const QVariant& rect)
{
    const QRectF r = rect.toRectF();
    return QPointF(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0);
}

QVariant moveToValuePoint(const QVariant& point, const QVariant& otherPoint)
{
    return QVariant(point.toPointF() + otherPoint.toPointF());
}

// ---- Boxed 3D values -------------------------------------------------------------

QVariant valuewithVector3(const Ogre::Vector3& vector)
{
    return QVariant::fromValue(vector);
}

Ogre::Vector3 vector3(const QVariant& value)
{
    // The type must match exactly; nothing is converted. A caller cannot tell a stored zero vector
    // from a variant of another type.
    if (value.metaType() != QMetaType::fromType<Ogre::Vector3>())
        return Ogre::Vector3::ZERO;
    return value.value<Ogre::Vector3>();
}

QVariant valuewithQuaternion(const Ogre::Quaternion& quaternion)
{
    return QVariant::fromValue(quaternion);
}

Ogre::Quaternion quaternion(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<Ogre::Quaternion>())
        return Ogre::Quaternion::IDENTITY;
    return value.value<Ogre::Quaternion>();
}

QVariant valuewithPosition(const Ogre::Vector3& position, const Ogre::Quaternion& orientation)
{
    return QVariant::fromValue(PositionAndOrientation{position, orientation});
}

bool getPosition(const QVariant& value, Ogre::Vector3* position, Ogre::Quaternion* orientation)
{
    // Both outputs are required, and they are left untouched when the answer is false.
    if (!position || !orientation || value.metaType() != QMetaType::fromType<PositionAndOrientation>())
        return false;
    const PositionAndOrientation stored = value.value<PositionAndOrientation>();
    *position = stored.position;
    *orientation = stored.orientation;
    return true;
}

// ---- Numbers and transforms ---------------------------------------------------------

QVariant notBoolNumber(const QVariant& number)
{
    // Goes by QVariant's conversion to bool: 0 and an empty variant give true, 5 gives false.
    return QVariant(!number.toBool());
}

QTransform transformRotatingAroundPoint(const QPointF& point, double degrees)
{
    // QTransform applies the last call first: the point moves to the origin, the turn happens
    // there, and the result moves back. Turning (20, 0) by 90 degrees around (10, 0) gives (10,
    // 10).
    QTransform transform;
    transform.translate(point.x(), point.y());
    transform.rotate(degrees);
    transform.translate(-point.x(), -point.y());
    return transform;
}

QString description(const QTransform& transform)
{
    // The third column is written as constants, so a perspective part does not show. A translation
    // by (3, 4) has 3, 4 and 1 in its last group.
    return QString::asprintf("((%f,%f,%f),(%f,%f,%f),(%f,%f,%f))", transform.m11(), transform.m21(), 0.0,
                             transform.m12(), transform.m22(), 0.0, transform.dx(), transform.dy(), 1.0);
}

// ---- Index sets ------------------------------------------------------------------------

IndexSet reversedIndexSetWithMaxIndex(const IndexSet& indexes, qsizetype maxIndex)
{
    IndexSet reversed;
    for (const qsizetype index : indexes) {
        // With a maximum of 9, index 2 becomes 7, while 12 would turn negative and is therefore
        // logged and left out.
        if (index > maxIndex) {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Reversed index %1 out of range [0-%2]").arg(index).arg(maxIndex);
            continue;
        }
        reversed.insert(maxIndex - index);
    }
    return reversed;
}

std::vector<qsizetype> getAllIndexes(const IndexSet& indexes)
{
    return std::vector<qsizetype>(indexes.begin(), indexes.end());
}

std::set<IndexPath> indexPathSet(const IndexSet& indexes)
{
    std::set<IndexPath> paths;
    // The indexes become paths whose first component is 0.
    for (const qsizetype index : indexes)
        paths.insert(IndexPath{0, index});
    return paths;
}

// ---- Screens ---------------------------------------------------------------------------

double effectiveScreenScale()
{
    return 1.0;
}

// ---- Measuring text ------------------------------------------------------------------------

QSizeF sizeForWidth(const AttributedString& text, float width, float height)
{
    return layoutSize(text, width, height);
}

float heightForWidth(const AttributedString& text, float width)
{
    // Unlimited height lets all lines count, however tall the text gets at this width.
    return float(sizeForWidth(text, width, unlimitedExtent).height());
}

float widthForHeight(const AttributedString& text, float height)
{
    // With unlimited width, the widest line is measured unwrapped; the height still limits which
    // lines are laid out.
    return float(sizeForWidth(text, unlimitedExtent, height).width());
}

AttributedString attributedStringTruncatedToWidth(const AttributedString& text, float width, float height)
{
    // Texts of one or two UTF-16 units come back unchanged even when they do not fit.
    if (text.length() <= 2 || fits(text, width, height))
        return text;
    qsizetype keep = previousCharacter(text.string(), text.length());
    AttributedString shortened = withEllipsis(text, keep);
    // Each try is cut from the original text, so ellipses never pile up: "Hello" goes to "Hell…",
    // "Hel…" and so on. The loop stops at "…" alone, which is returned even if it is still too
    // large.
    while (!fits(shortened, width, height) && shortened.length() > 1) {
        keep = previousCharacter(text.string(), keep);
        shortened = withEllipsis(text, keep);
    }
    return shortened;
}

QSizeF sizeForWidth(const QString& text, float width, float height, const QVariantMap& attributes)
{
    return sizeForWidth(AttributedString(text, attributes), width, height);
}

float heightForWidth(const QString& text, float width, const QVariantMap& attributes)
{
    return heightForWidth(AttributedString(text, attributes), width);
}

float widthForHeight(const QString& text, float height, const QVariantMap& attributes)
{
    return widthForHeight(AttributedString(text, attributes), height);
}

QSizeF sizeForWidth(const QString& text, float width, float height, const std::optional<QFont>& font)
{
    if (!font)
        return nilFont("sizeForWidth:height:font:");
    return sizeForWidth(AttributedString(text, *font), width, height);
}

float heightForWidth(const QString& text, float width, const std::optional<QFont>& font)
{
    // The zero size goes through the same helper, so a missing font gives height 0 and a warning
    // naming this overload.
    if (!font)
        return float(nilFont("heightForWidth:font:").height());
    return heightForWidth(AttributedString(text, *font), width);
}

float widthForHeight(const QString& text, float height, const std::optional<QFont>& font)
{
    if (!font)
        return float(nilFont("widthForHeight:font:").width());
    return widthForHeight(AttributedString(text, *font), height);
}

// ---- Attributed text ----------------------------------------------------------------------------

QVariantMap fontNames(const AttributedString& text)
{
    // Runs of the font attribute: neighbouring runs that differ in other
    // attributes only are one font run.
    QVariantMap names;
    QVariant previous;
    for (const AttributedString::Run& run : text.runs()) {
        const QVariant font = run.attributes.value(AttributedString::fontAttributeName);
        const bool sameFont = previous.isValid() && font == previous;
        // Remembered even when the run has no font, so a gap ends a font run: the same font at 0
        // and again at 5 after a gap gives two entries.
        previous = font;
        if (font.typeId() != QMetaType::QFont || sameFont)
            continue;
        // The keys are start positions as decimal text, so the map orders them as strings: "10"
        // comes before "2".
        names.insert(QString::number(run.start), postScriptName(font.value<QFont>()));
    }
    return names;
}

AttributedString hyperlinkFromString(const QString& text, const QUrl& url)
{
    // The link is stored as a fully encoded string, not as a QUrl, and the attributes cover the
    // whole text.
    return AttributedString(text, QVariantMap{
                                      {linkAttributeName, url.toString(QUrl::FullyEncoded)},
                                      {foregroundColorAttributeName, QColor(Qt::red)},
                                      {underlineStyleAttributeName, underlineStyleSingle},
                                  });
}

} // namespace ValueAdditions

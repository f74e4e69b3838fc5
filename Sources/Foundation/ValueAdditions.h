#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Text/AttributedString.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <set>
#include <vector>

// A layer's 3D place as the layer model and the animation samples box it:
// the position followed by the orientation.
struct PositionAndOrientation
{
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;

    bool operator==(const PositionAndOrientation& other) const
    {
        return position == other.position && orientation == other.orientation;
    }
};

// The application's additions to boxed values (geometry in a QVariant,
// engine vectors and quaternions), numbers, transforms, index sets, and the
// measuring of text before it is drawn.
namespace ValueAdditions {

// ---- Boxed geometry ------------------------------------------------------------
//
// The value holds a QPointF, QSizeF or QRectF as each function says.

double x(const QVariant& point);
double y(const QVariant& point);
double width(const QVariant& size);
double height(const QVariant& size);
QPointF origin(const QVariant& rect);
QSizeF rectSize(const QVariant& rect);
double minX(const QVariant& rect);
double minY(const QVariant& rect);
double maxX(const QVariant& rect);
double maxY(const QVariant& rect);
// Origin plus half the size.
QPointF centerPoint(const QVariant& rect);
// A new boxed point, the sum of the two.
QVariant moveToValuePoint(const QVariant& point, const QVariant& otherPoint);

// ---- Boxed 3D values -------------------------------------------------------------

QVariant valuewithVector3(const Ogre::Vector3& vector);
// The boxed vector; zero when the value holds none.
Ogre::Vector3 vector3(const QVariant& value);
QVariant valuewithQuaternion(const Ogre::Quaternion& quaternion);
// The boxed quaternion; the identity when the value holds none.
Ogre::Quaternion quaternion(const QVariant& value);
QVariant valuewithPosition(const Ogre::Vector3& position, const Ogre::Quaternion& orientation);
// Writes the boxed position and orientation when both outputs are given and
// the value holds them (true); otherwise writes nothing (false).
bool getPosition(const QVariant& value, Ogre::Vector3* position, Ogre::Quaternion* orientation);

// ---- Numbers and transforms ---------------------------------------------------------

// A boolean of the opposite truth value.
QVariant notBoolNumber(const QVariant& number);
// Rotation by the angle (counter-clockwise, y up) about the point.
QTransform transformRotatingAroundPoint(const QPointF& point, double degrees);
// "((m11,m21,0),(m12,m22,0),(dx,dy,1))" with six decimals (debugging aid).
QString description(const QTransform& transform);

// ---- Index sets ------------------------------------------------------------------------

// max - i for every index i of the set; indexes above max are left out and
// logged ("Reversed index %ld out of range [0-%ld]").
IndexSet reversedIndexSetWithMaxIndex(const IndexSet& indexes, qsizetype maxIndex);
// The indexes in ascending order.
std::vector<qsizetype> getAllIndexes(const IndexSet& indexes);
// (section 0, item i) for every index i.
std::set<IndexPath> indexPathSet(const IndexSet& indexes);

// ---- Screens ---------------------------------------------------------------------------

// Pixel sizes of the 2D units are multiplied by this: always 1.
double effectiveScreenScale();

// ---- Measuring text ------------------------------------------------------------------------
//
// Text is laid out as the controls draw it (the screen's resolution), in a
// box of the given width and height with 5 units of padding at either end of
// each line: wrapped at word boundaries (anywhere in a word longer than a
// line) when the width is limited, and without the lines that do not fit
// the height. A size is the width of the widest line with its padding and
// the height of the lines laid out; an empty line after a final line break
// does not count. Characters without a font are measured in a 12-point
// default font. An unlimited extent is unlimitedExtent.

inline constexpr float unlimitedExtent = 3.4028235e38f;

QSizeF sizeForWidth(const AttributedString& text, float width, float height);
float heightForWidth(const AttributedString& text, float width);
float widthForHeight(const AttributedString& text, float height);
// The text, or a copy whose end is replaced by "…", shortened until it fits
// the box (it may come down to "…" alone). Texts of at most 2 characters are
// returned as they are.
AttributedString attributedStringTruncatedToWidth(const AttributedString& text, float width, float height);

// The same measures for a plain string with the given attributes.
QSizeF sizeForWidth(const QString& text, float width, float height, const QVariantMap& attributes);
float heightForWidth(const QString& text, float width, const QVariantMap& attributes);
float widthForHeight(const QString& text, float height, const QVariantMap& attributes);
// And in the given font alone; without a font, logged
// ("Internal Error 561-3810: Nil font") and the zero size.
QSizeF sizeForWidth(const QString& text, float width, float height, const std::optional<QFont>& font);
float heightForWidth(const QString& text, float width, const std::optional<QFont>& font);
float widthForHeight(const QString& text, float height, const std::optional<QFont>& font);

// ---- Attributed text ----------------------------------------------------------------------------

// Attribute names of colours, links and underlines (the font's is
// AttributedString's; GXEnvironment uses the same names).
inline const QString foregroundColorAttributeName = QStringLiteral("NSColor");
inline const QString linkAttributeName = QStringLiteral("NSLink");
inline const QString underlineStyleAttributeName = QStringLiteral("NSUnderline");
inline constexpr int underlineStyleSingle = 1;

// For every run with a font: the run's start index in decimal -> the
// PostScript name of its font.
QVariantMap fontNames(const AttributedString& text);
// The text as a link to the URL (its full text form): red, underlined once.
AttributedString hyperlinkFromString(const QString& text, const QUrl& url);

} // namespace ValueAdditions

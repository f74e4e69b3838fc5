#pragma once

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIVector.h"

#include <OgreColourValue.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>

// The application's additions to colours: the theme colours that every
// custom-drawn control, panel and window asks for, colours by name and by
// hexadecimal string, and conversions to the forms the imaging engine, the
// 3D engine and the style archives need.
//
// Components are 0..1; colours are sRGB (the platform's device RGB and
// device grey both map to QColor's RGB model, grey as equal components).
namespace ColorAdditions {

// ---- Theme colours ------------------------------------------------------------
//
// Chosen afresh at every call for the current appearance
// (GXEnvironment::isDarkAppearance) and for the systems without an
// appearance switch (GXWorkspace::isMojaveOrBetter false). Never keep one:
// ask again when drawing.

// The appearance the theme colours follow. The environment owns it and
// installs its query when its code is linked in (GXEnvironment.cpp); without
// one, the colours are those of the light appearance.
struct Appearance
{
    bool hasAppearanceSwitch = true;
    bool dark = false;
};
using AppearanceQuery = Appearance (*)();
void setAppearanceQuery(AppearanceQuery query);

QColor contentPanelBackgroundColor();
QColor sharpContentViewColor();
QColor highlightContentPanelBackgroundColor();
QColor comboPanelBackgroundColor();
QColor comboPanelHighlightColor();
QColor sharpBackgroundViewColor();
QColor sharpSelectionColor();
QColor sharpTableTextColor();
QColor sharpTextColor();
QColor sharpAlternateTextColor();
QColor sharpSelectionTextColor();
QColor sharpToolbarTextColor();
QColor sharpContextTextColor();
QColor sharpSeparatorColor();
QColor sharpAlternateSeparatorColor();
QColor sharpSlotColor();
QColor sharpHighlightTintColor();
QColor sharpBlueColor();
QColor sharpHighlightColor();
QColor warmHighlightColor();
QColor sharpPurpleColor();
// The desktop's accent (the palette's highlight) where the system has one,
// else sharpBlueColor().
QColor accentColor();

// The opacity at which controls draw their images while disabled.
double disabledColorFraction();

// ---- Colours by name and by string ------------------------------------------------

// The theme colour that a control's setting names (a fixed table, exact
// case), computed now; a name beginning with "0x" is read as a hexadecimal
// colour; any other name gives nothing.
std::optional<QColor> colorByName(const QString& name);

// A colour name from a file or a setting. Only fixed tables are consulted,
// never code that the name would select: first the exact names of the
// platform's named colours ("redColor", "controlTextColor", …) and of the
// theme colours above, then the plain colour names ("red", "darkGray", …)
// regardless of case. Anything else gives white.
QColor colorWithString(const QString& name);

// RRGGBB with an optional "#" or "0x" in front. Read as a number, so shorter
// strings are not expanded ("fff" is 0x000fff); bits above the 24 lowest are
// ignored; no digits give black.
QColor colorWithHexColorString(const QString& string);

// A string gives colorWithString(); keyed-archive data whose root is a colour
// gives that colour; anything else (empty, undecodable, another root) white.
// With a context (what the colour is for), data that is not empty but holds
// no colour is reported as a warning naming it.
QColor colorWithArchive(const QVariant& archive, const char* context = nullptr);
// The colour as keyed-archive data; empty for an invalid colour.
QByteArray archiveWithColor(const QColor& color);

// Red, green and blue each a random byte / 255; opaque.
QColor randomColor();
// Hue, saturation and brightness in 0..1, converted as the 3D engine does.
QColor colorFromHSB(float hue, float saturation, float brightness);

// ---- Conversions and variants ---------------------------------------------------------

// The colour itself when it is in an RGB model, else converted to sRGB.
QColor convertToNormalModel(const QColor& color);
// The colour in sRGB; invalid for an invalid colour.
QColor deviceColor(const QColor& color);
CIColor ciColor(const QColor& color);
Ogre::ColourValue ogreColor(const QColor& color);

// Of ogreColor(), as the 3D engine splits it.
float hue(const QColor& color);
float saturation(const QColor& color);
float brightness(const QColor& color);
// One component replaced, joined again by the 3D engine; the result is
// opaque whatever the colour's alpha.
QColor changeToHue(const QColor& color, float hue);
QColor changeToSaturation(const QColor& color, float saturation);
QColor changeToBrightness(const QColor& color, float brightness);

// 0.1 taken from (added to) red, green and blue, clamped; alpha kept.
QColor darkerColor(const QColor& color);
QColor lighterColor(const QColor& color);
// The pressed look of a coloured control: lighter for a colour whose red,
// green and blue are all below 0.1, else darker.
QColor highlightedColor(const QColor& color);
// Black on a colour whose mean of red, green and blue is 0.5 or more, else white.
QColor contrastingLabelColor(const QColor& color);
// (other − colour) in hue, saturation and brightness, each clamped to −1..1.
// A grey has hue 0.
CIVector colorDifference(const QColor& color, const QColor& other);

} // namespace ColorAdditions

#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The arithmetic of the quick inspector, free of widgets: which width the
// pop-over takes for a list of sub-panels, how the sub-panels stack, how
// high the pop-over may grow, and how the settings view of one distortion
// effect lays out its rows. Frames are y up from the bottom edge of their
// parent, as the stacking counts them.
namespace GXFreeInspectorLayout {

inline constexpr double kContentWidth = 227;
inline constexpr double kDistortionPanelWidth = 222;
inline constexpr double kDistortionPanelExtra = 55;
inline constexpr double kDistortionCaptionTop = 43;
inline constexpr double kSettingsWidth = 208;

// The identifiers of the sub-panels, compared exactly.
inline const QString kText = QStringLiteral("TEXT");
inline const QString kGeometry = QStringLiteral("GEOMETRY");
inline const QString kTransform = QStringLiteral("TRANSFORM");
inline const QString kTexture3D = QStringLiteral("TEXTURE_3D");
inline const QString kEffects3D = QStringLiteral("EFFECTS_3D");
inline const QString kColor = QStringLiteral("COLOR");
inline const QString kColor3D = QStringLiteral("COLOR_3D");
inline const QString kColorize = QStringLiteral("COLORIZE");
inline const QString kGradient = QStringLiteral("GRADIENT");
inline const QString kShading = QStringLiteral("SHADING");
inline const QString kTexture2D = QStringLiteral("TEXTURE_2D");
inline const QString kEffects2D = QStringLiteral("EFFECTS_2D");
inline const QString kMask2D = QStringLiteral("MASK_2D");
inline const QString kMask3D = QStringLiteral("MASK_3D");
inline const QString kLighting = QStringLiteral("LIGHTING");
inline const QString kPictureSpray = QStringLiteral("PICTURE_SPRAY");
inline const QString kDistortion = QStringLiteral("DISTORTION");

// Every identifier the inspector knows, in the order of its table.
const QStringList& knownIdentifiers();
bool isKnownIdentifier(const QString& identifier);

// The pop-over's width for the identifiers in a language: 227 unless a
// panel's rule for the language applies; of several, the rule of the
// identifier nearest the front of the list wins. Unknown identifiers add
// nothing.
double contentWidthForIdentifiers(const QStringList& identifiers, const QString& languageCode);

// The height a panel takes at show: the transform panel 128 with its second
// factor hidden, else 169; the 2D texture panel 181 with its photo-effect
// box hidden, else 219; any other its own (laid-out) height.
double panelHeightAtShow(const QString& identifier, double laidOutHeight, bool optionalControlHidden);

struct StackedPanel
{
    // Index into the identifiers handed to stack().
    qsizetype index = -1;
    QRectF frame;     // y up in the container
    bool bottomLine = false;
};

struct Stack
{
    double contentWidth = kContentWidth;
    double stackHeight = 0;
    // The pop-over's height: the stack's, at most the screen's visible height.
    double contentHeight = 0;
    // Panels from the bottom up (the last identifier first).
    QList<StackedPanel> panels;
    // Whether the pop-over has anything to show.
    bool shows() const { return !panels.isEmpty(); }
    // The distance from the container's top to the first row shown: the
    // pop-over scrolls to the top of the stack.
    double scrollFromTop() const { return 0; }
    bool scrolls() const { return stackHeight > contentHeight; }
};

// Stacks panels of the given heights (one per identifier; a negative
// height means the identifier contributes no panel): the last identifier at
// the bottom, the first on top; every panel but the bottom one gets a line
// along its bottom edge. `screenHeight` is the main screen's visible height
// (0 without a screen).
Stack stack(const QList<double>& heights, double contentWidth, double screenHeight);

// ---- Language adjustments ----

// Whether the text panel's line-spacing and kerning groups lay out after the
// kerning caption (its long captions: "ja" and "de").
bool spacingGroupsFollowKerningCaption(const QString& languageCode);

// Check boxes whose titles need more room in some languages.
enum class LanguageWidthBox { FocusBlur3D, Glow2D };
// The width the box takes in the language (the 3D focus blur box 104 in
// "fr", the 2D glow box 106 in "es"), or 0 to keep the layout's.
double checkBoxWidthForLanguage(LanguageWidthBox box, const QString& languageCode);

// ---- The distortion panel ----

// Whether an input of a distortion effect gets a row at all.
bool isPublicInputKey(const QString& key, const QVariantMap* attributes);

enum class SettingsRowKind { CheckBox, Caption, Slider };

struct SettingsRow
{
    SettingsRowKind kind = SettingsRowKind::Caption;
    QString key;
    QString caption;
    QRectF frame;     // y up in the settings view
    double minValue = 0;
    double maxValue = 0;
};

struct SettingsLayout
{
    double height = 0;
    QList<SettingsRow> rows;
    bool isEmpty() const { return rows.isEmpty(); }
};

// The rows of one effect's settings view in key order, and the view's
// height, which follows exactly the room those rows take (24 points more
// when they take any).
SettingsLayout settingsLayout(const QStringList& keys, const QVariantMap& attributes);
double settingsHeight(const QStringList& keys, const QVariantMap& attributes);

// An effect address a key path may carry: the word "firstObject" or an
// effect id without key-path characters ("." or "@"), white space or
// control characters; anything else could reach other properties through
// the path.
bool isAcceptableEffectAddress(const QString& address);
// The key path of a row under the window controller; empty for an address
// that is not acceptable.
QString settingsKeyPath(const QString& address, const QString& key);

// The keys of the first layer that every other layer's first effect has
// too, in the first layer's order.
QStringList sharedKeys(const QStringList& firstKeys, const QList<QStringList>& othersKeys);

// Frames of the distortion panel for settings views of the given heights:
// the panel (0, 0, 222, S + 55), its caption and each view from the top.
struct DistortionPanel
{
    QRectF frame;
    QRectF captionFrame;
    QList<QRectF> viewFrames;
};
DistortionPanel distortionPanel(const QList<double>& settingsHeights);

} // namespace GXFreeInspectorLayout

/*
 * Computes sizes and positions for the quick inspector as pure functions of their arguments, with
 * constant tables as the only shared state. One group picks a pop-over width per language, a
 * height per panel, and stacks those heights from the bottom up. Another filters a distortion
 * effect's inputs, turns them into rows and places the resulting settings views under a caption.
 * The row layout runs the same walk twice, first to measure and then to place, so the height and
 * the rows cannot drift apart. The rest builds key paths from checked effect addresses and
 * intersects the key lists of several layers.
 */
#include "Sources/Window/QuickInspector/GXFreeInspectorLayout.h"

#include "Platform/CoreImage/CIFilterConstants.h"

#include <algorithm>

namespace GXFreeInspectorLayout {

namespace {

const QString kFreeInspectorNumberClass = QStringLiteral("NSNumber");
const QString kFreeInspectorImageClass = QStringLiteral("CIImage");
const QString kFreeInspectorFirstObject = QStringLiteral("firstObject");

constexpr double kFreeInspectorTransformShort = 128;
constexpr double kFreeInspectorTransformTall = 169;
constexpr double kFreeInspectorTexture2DShort = 181;
constexpr double kFreeInspectorTexture2DTall = 219;

// Settings rows: the first row 20 + 14 under the top, a slider row 48
// high, a check box row 26, and 24 more for the margins.
constexpr double kFreeInspectorFirstRow = 34;
// The slider's frame ends 4 + 27 = 31 below its row's line, so 17 of the 48 stay free. A caption
// in the next row rises 8 into that gap.
constexpr double kFreeInspectorSliderRow = 48;
constexpr double kFreeInspectorCheckBoxRow = 26;
constexpr double kFreeInspectorMargins = 24;
constexpr double kFreeInspectorGroupHeight = 27;

const QStringList& freeInspectorPublicKeys()
{
    static const QStringList keys{QStringLiteral("inputRoundness"), QStringLiteral("inputScale"),
                                  QStringLiteral("inputAmount"), QStringLiteral("inputDensity"),
                                  QStringLiteral("inputDetails")};
    return keys;
}

// Keys the picture placement controls, never a row of their own.
const QStringList& freeInspectorSkippedKeys()
{
    static const QStringList keys{QStringLiteral("X_Pan"),         QStringLiteral("Y_Pan"),
                                  QStringLiteral("Rotation"),      QStringLiteral("Invert"),
                                  QStringLiteral("inputX_Pan"),    QStringLiteral("inputY_Pan"),
                                  QStringLiteral("inputRotation"), QStringLiteral("inputInvert")};
    return keys;
}

// The width rule of one panel in one language, or a negative value.
double freeInspectorWidthRule(const QString& identifier, const QString& language)
{
    if (identifier == kText && (language == QLatin1String("de") || language == QLatin1String("es")))
        return 242;
    if (identifier == kColor && language == QLatin1String("de"))
        return 242;
    if (identifier == kColor && language == QLatin1String("fr"))
        return 272;
    if (identifier == kShading && (language == QLatin1String("es") || language == QLatin1String("fr")))
        return 248;
    return -1;
}

// A missing class or type reads as an empty string, so an input without attributes is neither a
// boolean nor a scalar.
bool isFreeInspectorBoolean(const QVariantMap& attribute)
{
    return attribute.value(kCIAttributeClass).toString() == kFreeInspectorNumberClass
           && attribute.value(kCIAttributeType).toString() == kCIAttributeTypeBoolean;
}

bool isFreeInspectorScalar(const QVariantMap& attribute)
{
    return attribute.value(kCIAttributeClass).toString() == kFreeInspectorNumberClass
           && attribute.value(kCIAttributeType).toString() == kCIAttributeTypeScalar;
}

QString freeInspectorCaption(const QString& key, const QVariantMap& attribute)
{
    const QString name = attribute.value(kCIAttributeDisplayName).toString();
    return name.isEmpty() ? key : name;
}

// The rows from the top, y measured down from the first row's line; the
// room they take.
double freeInspectorLayRows(const QStringList& keys, const QVariantMap& attributes, double top,
                            QList<SettingsRow>* rows)
{
    double y = top;
    for (const QString& key : keys) {
        const QVariantMap attribute = attributes.value(key).toMap();
        // Null marks a key without attributes, which isPublicInputKey then judges by name alone.
        // Such a key still gets no row, because the empty map matches neither kind below.
        const QVariantMap* described = attributes.contains(key) ? &attribute : nullptr;
        if (!isPublicInputKey(key, described) || freeInspectorSkippedKeys().contains(key))
            continue;
        const QString caption = freeInspectorCaption(key, attribute);
        if (isFreeInspectorBoolean(attribute)) {
            if (rows)
                rows->append({SettingsRowKind::CheckBox, key, caption,
                              QRectF(26, y - 4, kSettingsWidth - 24, 18), 0, 0});
            y -= kFreeInspectorCheckBoxRow;
        } else if (isFreeInspectorScalar(attribute)) {
            // The limits are rounded to single precision and widened again, so 0.1 arrives as
            // about 0.1000000015. A missing limit becomes 0.
            const double min = float(attribute.value(kCIAttributeMin).toDouble());
            const double max = float(attribute.value(kCIAttributeMax).toDouble());
            if (rows) {
                rows->append({SettingsRowKind::Caption, key, caption, QRectF(26, y, 32, 8), 0, 0});
                // The slider follows its caption in the list and shares its key, so one scalar
                // input yields two entries but takes the room of one row.
                rows->append({SettingsRowKind::Slider, key, caption,
                              QRectF(26, y - 4 - kFreeInspectorGroupHeight, kSettingsWidth - 26,
                                     kFreeInspectorGroupHeight),
                              min, max});
            }
            y -= kFreeInspectorSliderRow;
        }
        // Any other input has no control here, and a caption alone would
        // lie over the next row: it gets no row.
    }
    return top - y;
}

} // namespace

const QStringList& knownIdentifiers()
{
    static const QStringList identifiers{kText,     kGeometry, kTransform, kTexture3D, kEffects3D, kColor,
                                         kColor3D,  kColorize, kGradient,  kShading,   kTexture2D, kEffects2D,
                                         kMask2D,   kMask3D,   kLighting,  kPictureSpray, kDistortion};
    return identifiers;
}

bool isKnownIdentifier(const QString& identifier)
{
    return knownIdentifiers().contains(identifier);
}

double contentWidthForIdentifiers(const QStringList& identifiers, const QString& languageCode)
{
    // Walked last first, each applicable rule overwriting the last.
    double width = kContentWidth;
    // Going backwards leaves the front identifier's rule in place: for shading then colour in
    // "fr", colour sets 272 first and shading replaces it with 248.
    for (qsizetype i = identifiers.size() - 1; i >= 0; --i) {
        const double rule = freeInspectorWidthRule(identifiers.at(i), languageCode);
        if (rule > 0)
            width = rule;
    }
    return width;
}

double panelHeightAtShow(const QString& identifier, double laidOutHeight, bool optionalControlHidden)
{
    if (identifier == kTransform)
        return optionalControlHidden ? kFreeInspectorTransformShort : kFreeInspectorTransformTall;
    if (identifier == kTexture2D)
        return optionalControlHidden ? kFreeInspectorTexture2DShort : kFreeInspectorTexture2DTall;
    return laidOutHeight;
}

// Heights 100, -1, 50 give index 2 at y 0 and index 0 at y 100 - 50 = 50, with a stack height of
// 150. The stored index refers to the input list, so it stays right when negative heights are
// skipped.
Stack stack(const QList<double>& heights, double contentWidth, double screenHeight)
{
    Stack result;
    result.contentWidth = contentWidth;
    double offset = 0;
    for (qsizetype i = heights.size() - 1; i >= 0; --i) {
        const double height = heights.at(i);
        // Only negative heights are skipped; a height of 0 still adds a panel and makes the stack
        // count as shown.
        if (height < 0)
            continue;
        StackedPanel panel;
        panel.index = i;
        panel.frame = QRectF(0, offset, contentWidth, height);
        // Tested before the append, so the first panel placed, which is the bottom one, gets no
        // line.
        panel.bottomLine = !result.panels.isEmpty();
        result.panels.append(panel);
        offset += height;
    }
    result.stackHeight = offset;
    // A negative screen height is raised to 0 first, so the content height never drops below 0
    // because of it.
    result.contentHeight = std::min(offset, std::max(0.0, screenHeight));
    return result;
}

bool isPublicInputKey(const QString& key, const QVariantMap* attributes)
{
    if (!freeInspectorPublicKeys().contains(key))
        return false;
    // An image input passes here too, although the row layout has no control for it.
    if (!attributes)
        return true;
    const QString cls = attributes->value(kCIAttributeClass).toString();
    return cls == kFreeInspectorNumberClass || cls == kFreeInspectorImageClass;
}

SettingsLayout settingsLayout(const QStringList& keys, const QVariantMap& attributes)
{
    SettingsLayout layout;
    // The height must be known before any row can be placed, since frames count up from the
    // bottom. One slider measures 48, so the view is 72 high and its first line lies at 72 - 34 =
    // 38; the slider then spans 7 to 34.
    const double room = freeInspectorLayRows(keys, attributes, 0, nullptr);
    // Without rows the margins are dropped as well, so the height stays 0; settingsHeight keeps
    // the same rule.
    if (room <= 0)
        return layout;
    layout.height = room + kFreeInspectorMargins;
    freeInspectorLayRows(keys, attributes, layout.height - kFreeInspectorFirstRow, &layout.rows);
    return layout;
}

double settingsHeight(const QStringList& keys, const QVariantMap& attributes)
{
    const double room = freeInspectorLayRows(keys, attributes, 0, nullptr);
    return room > 0 ? room + kFreeInspectorMargins : 0;
}

bool isAcceptableEffectAddress(const QString& address)
{
    if (address == kFreeInspectorFirstObject)
        return true;
    // The limit counts UTF-16 units, so a character outside the basic plane uses two of the 256.
    if (address.isEmpty() || address.size() > 256)
        return false;
    // "." would step into other properties, "@" names collection operators.
    return std::none_of(address.cbegin(), address.cend(), [](QChar c) {
        return c == u'.' || c == u'@' || c.isSpace() || c.category() == QChar::Other_Control;
    });
}

QString settingsKeyPath(const QString& address, const QString& key)
{
    if (!isAcceptableEffectAddress(address))
        return QString();
    if (address == kFreeInspectorFirstObject)
        return QStringLiteral("self.selectedLayersController.selection.dataProvider2D.firstPostEffect.%1").arg(key);
    // The two-argument form fills both places in one pass, so a "%2" inside the address stays
    // literal text.
    return QStringLiteral("self.selectedLayersController.selection.dataProvider2D.postEffect.%1.%2").arg(address, key);
}

QStringList sharedKeys(const QStringList& firstKeys, const QList<QStringList>& othersKeys)
{
    QStringList shared;
    for (const QString& key : firstKeys) {
        // With no other layers the test holds for every key, and the first layer's list comes back
        // whole.
        if (std::all_of(othersKeys.cbegin(), othersKeys.cend(),
                        [&key](const QStringList& other) { return other.contains(key); }))
            shared.append(key);
    }
    return shared;
}

// Heights 50 and 72 give a panel 122 + 55 = 177 high. The caption sits at y 134, the views at 84
// and 12, and 55 - 43 = 12 stays free below the last one.
DistortionPanel distortionPanel(const QList<double>& settingsHeights)
{
    DistortionPanel panel;
    double sum = 0;
    for (double h : settingsHeights)
        sum += h;
    const double height = sum + kDistortionPanelExtra;
    panel.frame = QRectF(0, 0, kDistortionPanelWidth, height);
    panel.captionFrame = QRectF(24, height - kDistortionCaptionTop, 174, 17);
    double y = height - kDistortionCaptionTop;
    for (double h : settingsHeights) {
        panel.viewFrames.append(QRectF(0, y - h, kDistortionPanelWidth, h));
        y -= h;
    }
    return panel;
}

bool spacingGroupsFollowKerningCaption(const QString& languageCode)
{
    return languageCode == QLatin1String("ja") || languageCode == QLatin1String("de");
}

// Box and language must match together: "es" widens the glow box but leaves the focus blur box at
// 0.
double checkBoxWidthForLanguage(LanguageWidthBox box, const QString& languageCode)
{
    if (box == LanguageWidthBox::FocusBlur3D && languageCode == QLatin1String("fr"))
        return 104;
    if (box == LanguageWidthBox::Glow2D && languageCode == QLatin1String("es"))
        return 106;
    return 0;
}

} // namespace GXFreeInspectorLayout

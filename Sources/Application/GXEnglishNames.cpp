/*
 * Turns lookup keys into readable English names through one hash table that is built on first use
 * and then kept. Qt hands a source text to translate, which searches the table for exactly that
 * text and returns the matching name. When there is no match it returns a null string, and Qt goes
 * on to the next installed translator. The context, the disambiguation and the count play no part,
 * so a key reads the same wherever it is used. The class adds no state of its own, so a new name
 * needs just a new row in the table.
 */
#include "Sources/Application/GXEnglishNames.h"

#include <QHash>
#include <QLatin1StringView>

namespace {

// Keys are matched as a whole and by case: "styleUnit2D.isShadow" has its own row, and a path such
// as "styleUnit2D.other" does not fall back to the "styleUnit2D" row in here. Whoever wants the
// unit's name must ask for the unit. Several keys may share one name, as the four origin and
// centre point keys all read "Move".
const QHash<QLatin1StringView, QLatin1StringView>& englishNames()
{
    using L = QLatin1StringView;
    // The views point into string literals, which live as long as the program, so the table copies
    // no text. A key built at run time must not be added this way, because its view would outlast
    // its characters. If a key is listed twice, the later row wins, so the texts of both rows have
    // to agree.
    static const QHash<QLatin1StringView, QLatin1StringView> names = {
        // Steps named by a key.
        {L("CHANGE_ORIGIN"), L("Move")},
        {L("CHANGE_SIZE"), L("Resize")},
        {L("CHANGE_ANGLE"), L("Rotate")},
        {L("CHANGE_TRANSFORM"), L("Transform")},
        {L("CHANGE_TRANSFORM_TYPE"), L("Transform Kind")},
        {L("CHANGE_TRANSFORM_DOT"), L("Transform Point")},
        {L("CHANGE_DOCUMENT_SIZE"), L("Document Size")},
        {L("CHANGE_FILL_COLOR"), L("Fill Color")},
        {L("CHANGE_FILL_TYPE"), L("Fill Type")},
        {L("CHANGE_SHADER"), L("Shading")},
        {L("CHANGE_SHADOW_COLOR"), L("Shadow Color")},
        {L("CHANGE_SHADOW_BLUR"), L("Shadow Blur")},
        {L("CHANGE_SHADOW_OFFSET"), L("Shadow Offset")},
        {L("CHANGE_INNER_SHADOW_OFFSET"), L("Inner Shadow Offset")},
        {L("CHANGE_GLOW_COLOR"), L("Glow Color")},
        {L("CHANGE_GLOW_BLUR"), L("Glow Blur")},
        {L("CHANGE_GLOW_WIDTH"), L("Glow Width")},
        {L("CHANGE_GLOW_TINT"), L("Glow Tint")},
        {L("CHANGE_STROKE_WIDTH"), L("Stroke Width")},
        {L("CHANGE_STROKE_COLOR"), L("Stroke Color")},
        {L("CHANGE_STROKE_STYLE"), L("Stroke Style")},
        {L("ADD_STROKE"), L("Add Stroke")},
        {L("DELETE_STROKE"), L("Delete Stroke")},
        {L("CHANGE_TITLE"), L("Rename Layer")},
        {L("LAYER_MOVE"), L("Move Layer")},
        {L("PASTE"), L("Paste")},
        {L("CHANGE_SPRAY_FILL"), L("Picture Spray")},
        {L("CHANGE_TEXTURE_IMAGE"), L("Texture")},
        {L("CHANGE_SHADER"), L("Shading")},
        {L("REPLACE_TEMPLATE"), L("Replace Style")},
        {L("REPLACE_LAYER_IMAGE"), L("Replace Picture")},
        {L("REPLACE_LAYER_SHAPE"), L("Replace Shape")},
        {L("USE_FONT_SIZE"), L("Use Font Size")},
        {L("TYPING"), L("Typing")},
        // Steps named after what the inspectors write: a property of a
        // unit, else the unit.
        {L("styleUnit2D.isShadow"), L("Drop Shadow")},
        {L("styleUnit2D.isGlow"), L("Glow")},
        {L("styleUnit2D.isFill"), L("Fill")},
        {L("styleUnit2D.fillType"), L("Fill Type")},
        {L("styleUnit2D"), L("Style")},
        {L("styleUnit3D"), L("3D Style")},
        {L("gradientUnit"), L("Fill")},
        {L("gradientUnit3D"), L("Gradient")},
        {L("textureUnit"), L("Texture")},
        {L("shaderUnit"), L("Shading")},
        {L("strokeUnit"), L("Stroke")},
        {L("shadowUnit"), L("Shadow")},
        {L("innerShadowUnit"), L("Inner Shadow")},
        {L("glowUnit"), L("Glow")},
        {L("maskUnit"), L("Mask")},
        {L("pictureSprayUnit"), L("Picture Spray")},
        {L("materialUnit"), L("Material")},
        {L("lightingUnit"), L("Light")},
        {L("focusUnit"), L("Focus")},
        {L("cameraUnit"), L("Camera")},
        {L("objectUnit"), L("Object")},
        {L("dataProvider3D"), L("3D Shape")},
        {L("dataProvider3D.chamfer"), L("Bevel Size")},
        {L("dataProvider3D.chamferShape"), L("Bevel")},
        {L("dataProvider3D.thickness"), L("Thickness")},
        {L("dataProvider3D.depth"), L("Depth")},
        {L("dataProvider2D"), L("Effect")},
        {L("transformUnit"), L("Transform")},
        {L("transformUnit.transformType"), L("Transform Kind")},
        {L("dataSource"), L("Content")},
        {L("reliefMaskUnit"), L("Shading")},
        {L("gradientUnit3D.showGradient"), L("Gradient")},
        {L("shadowUnit.showShadow"), L("Shadow")},
        {L("glowUnit.showGlowEffect"), L("Glow")},
        {L("focusUnit.focusBlurEffect"), L("Focus")},
        {L("maskUnit.isMask"), L("Mask")},
        {L("strokeUnit.isStroke"), L("Stroke")},
        {L("innerShadowUnit.isInnerShadow"), L("Inner Shadow")},
        {L("styleUnit2D.isInnerShadow"), L("Inner Shadow")},
        {L("styleUnit2D.colorizeColor"), L("Colorize")},
        {L("styleUnit2D.colorizeWithSolidColor"), L("Colorize")},
        // The post effects, by the filter that makes each.
        {L("GXDistortionFilter"), L("Displacement")},
        {L("GXSideDistortionFilter"), L("Side Displacement")},
        {L("GXRoundnessFilter"), L("Roundness")},
        {L("GXBrushFilter"), L("Brush")},
        {L("GXOuterDefectsFilter"), L("Outer Defects")},
        {L("GXErosionFilter"), L("Erosion")},
        {L("GXMaskFilter"), L("Mask")},
        {L("GXBlurFilter"), L("Blur")},
        // Properties of the layer itself.
        {L("originPoint"), L("Move")},
        {L("centerPoint"), L("Move")},
        {L("originPointX"), L("Move")},
        {L("originPointY"), L("Move")},
        {L("bounds"), L("Resize")},
        {L("size"), L("Resize")},
        {L("sizeWidth"), L("Resize")},
        {L("sizeHeight"), L("Resize")},
        {L("angle"), L("Rotate")},
        {L("rotate3DState"), L("Rotate")},
        {L("depth3DCentered"), L("Depth")},
        {L("thickness3DCentered"), L("Thickness")},
        {L("cameraDistance"), L("Camera Distance")},
        {L("transformFactor1UpdateBound"), L("Transform")},
        {L("transformFactor2UpdateBound"), L("Transform")},
        {L("transformFactor1UpdateBound2D"), L("Transform")},
        {L("hueAngle"), L("Hue")},
        {L("colorSaturation"), L("Saturation")},
        {L("colorBrightness"), L("Brightness")},
        {L("colorize"), L("Colorize")},
        {L("compositeOperation"), L("Blend Mode")},
        {L("visible"), L("Show or Hide")},
        {L("locked"), L("Lock")},
        {L("sizeCentered"), L("Resize")},
        {L("textUpdateBound"), L("Typing")},
        {L("drawingMode"), L("Drawing Mode")},
        {L("title"), L("Rename Layer")},
        {L("opacity"), L("Opacity")},
        {L("flipX"), L("Flip Horizontally")},
        {L("flipY"), L("Flip Vertically")},
    };
    return names;
}

} // namespace

GXEnglishNames::GXEnglishNames(QObject* parent)
    : QTranslator(parent)
{
}

// Since the context is ignored, plain words among the keys, such as "title", "size" or "locked",
// are replaced for every caller that translates exactly that text. Check a new short key against
// the interface's own texts before adding it: tr("opacity") would read "Opacity", while
// tr("Opacity") finds no row.
QString GXEnglishNames::translate(const char*, const char* sourceText, const char*, int) const
{
    // A null source text has nothing to look up and counts as not found.
    if (!sourceText)
        return QString();
    const auto found = englishNames().constFind(QLatin1StringView(sourceText));
    // The miss must be a null QString and not just an empty text: Qt takes any string that is not
    // null as the translation and stops asking other translators. A hit is converted from Latin-1
    // into a new QString, so the names in the table have to stay within Latin-1.
    return found == englishNames().constEnd() ? QString() : QString(*found);
}

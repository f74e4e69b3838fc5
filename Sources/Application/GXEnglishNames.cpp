#include "Sources/Application/GXEnglishNames.h"

#include <QHash>
#include <QLatin1StringView>

namespace {

const QHash<QLatin1StringView, QLatin1StringView>& englishNames()
{
    using L = QLatin1StringView;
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

QString GXEnglishNames::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText)
        return QString();
    const auto found = englishNames().constFind(QLatin1StringView(sourceText));
    return found == englishNames().constEnd() ? QString() : QString(*found);
}

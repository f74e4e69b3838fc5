// The style inspector's bindings to the selected layers, its MISC pane and
// the blend-mode list.

#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Shading/GXShaderController.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Ties the inspector's controls to the selected layers: a control shows a layer value, and changes
// travel back through the binding except for enabled states. makeBindings needs a window
// controller and panes that are already built; it hands control, property and key path to
// bindControl, which picks a transformer, creates the binding and records it in m_bindings.
// followNotApplicable then keeps a control disabled while its value does not apply to the
// selection. The MISC pane and the blend-mode pop-up are built here too; the pop-up knows its
// items by tag, the mode's index in the filter table, and not by row.
const QString kSelectionPath = QStringLiteral("selectedLayersController.selection.");
// Dynamic property set on a widget while one of its bindings reports NotApplicable. It marks a
// disabled state that came from followNotApplicable, so a control disabled for another reason is
// not enabled by mistake.
const char* const kNotApplicable = "gxNotApplicable";

QString layerPath(const QString& rest)
{
    // Paths start at the window controller: layerPath("opacity") gives
    // selectedLayersController.selection.opacity.
    return kSelectionPath + rest;
}

// Shows what another transformer (or none) shows and never writes back: an
// enabled state is the model's to tell, and the inspector's own enabling of
// a control must not reach the layers.
class ShowOnlyTransformer : public ValueTransformer
{
public:
    explicit ShowOnlyTransformer(std::shared_ptr<ValueTransformer> shown) : m_shown(std::move(shown)) {}
    QMetaType transformedValueType() const override
    {
        // Without an inner transformer there is no type to promise, hence the invalid QMetaType;
        // transformedValue then hands the value on unchanged.
        return m_shown ? m_shown->transformedValueType() : QMetaType();
    }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant& value) const override
    {
        return m_shown ? m_shown->transformedValue(value) : value;
    }

private:
    std::shared_ptr<ValueTransformer> m_shown;
};

// The registered name of the show-only form of `name` (empty: no transformer).
QString showOnlyTransformerName(const QString& name)
{
    // Binding options take a transformer by name, so the wrapper has to be registered before its
    // name is handed out. CubePowerValueTransformer becomes
    // GXStyleControllerShowOnly:CubePowerValueTransformer, and an empty name leaves the bare
    // prefix, which stands for the pass-through form.
    const QString showOnly = QStringLiteral("GXStyleControllerShowOnly:") + name;
    if (!ValueTransformer::valueTransformerNames().contains(showOnly)) {
        std::shared_ptr<ValueTransformer> shown;
        if (!name.isEmpty()) {
            // For a name the registry does not know, nothing is stored under the show-only name,
            // so a later call looks it up again.
            shown = ValueTransformer::valueTransformerForName(name);
            if (!shown)
                return name; // The binding stays idle, as with the name alone.
        }
        ValueTransformer::setValueTransformer(showOnly, std::make_shared<ShowOnlyTransformer>(shown));
    }
    return showOnly;
}

} // namespace

// ---- Blend-mode pop-up --------------------------------------------------------------

GXBlendModePopUpButton::GXBlendModePopUpButton(QWidget* parent)
    : GXPopUpButton(parent)
{
    // QComboBox reports rows, but the binding and the layers work in tags. The signal is sent for
    // a change from code as well as for a user's pick, so setSelectedTag announces the new tag too
    // when the row changes.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { emit selectedTagChanged(tagAt(index)); });
}

qint64 GXBlendModePopUpButton::tagAt(int index) const
{
    // Minus 1 means no tag: itemData returns an invalid variant for row -1 and for an item that
    // was given no tag, such as a separator. Zero cannot serve for this, as it is the tag of the
    // table's first entry.
    const QVariant tag = itemData(index, ControlAdditions::TagRole);
    return index >= 0 && tag.isValid() ? tag.toLongLong() : -1;
}

qint64 GXBlendModePopUpButton::selectedTag() const
{
    return tagAt(currentIndex());
}

int GXBlendModePopUpButton::indexOfTag(qint64 tag) const
{
    for (int i = 0; i < count(); ++i)
        if (tagAt(i) == tag)
            return i;
    return -1;
}

void GXBlendModePopUpButton::setSelectedTag(qint64 tag)
{
    setCurrentIndex(indexOfTag(tag));
}

void GXStyleController::fillBlendModePopUp(GXBlendModePopUpButton* popUp)
{
    if (!popUp)
        return;
    // Clearing the list and adding its first item both move the current row. Without the blocker
    // those moves would go out as selectedTagChanged, and a binding could take them for the user's
    // choice.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    // The tag links an item to the stored mode. For the table A, empty, CISourceAtopCompositing, B
    // the pop-up gets A with tag 0 in row 0, a separator in row 1 and B with tag 3 in row 2.
    for (const BlendModeItem& item : blendModeItems(GXWorkspace::compositingFilters())) {
        if (item.isSeparator) {
            popUp->insertSeparator(popUp->count());
            continue;
        }
        popUp->addItem(item.title, item.filterName);
        popUp->setItemData(popUp->count() - 1, qint64(item.tag), ControlAdditions::TagRole);
    }
}

// ---- MISC pane ----------------------------------------------------------------------

void GXStyleController::buildMiscPane()
{
    // The fill section put the blend-mode title here first.
    auto* layout = qobject_cast<QVBoxLayout*>(m_miscView->layout());
    // Either this method or buildBlendModePopUp can be the one that creates the pane's layout. A
    // widget takes one layout, so an existing one must be reused.
    if (!layout)
        layout = new QVBoxLayout(m_miscView);
    m_angleCircularSlider = new GXCircularSlider(m_miscView);
    m_angleCircularSlider->setObjectName(QStringLiteral("angleCircularSlider"));
    layout->addWidget(m_angleCircularSlider);
    m_flipXButton = new GXSharpButton(StringAdditions::localizedString(QStringLiteral("Flip Horizontally")), m_miscView);
    m_flipYButton = new GXSharpButton(StringAdditions::localizedString(QStringLiteral("Flip Vertically")), m_miscView);
    m_flipXButton->setObjectName(QStringLiteral("flipXButton"));
    m_flipYButton->setObjectName(QStringLiteral("flipYButton"));
    // The tag counts up with the loop, 0 for the horizontal flip and 1 for the vertical, so the
    // order of the buttons in the list matters.
    int axis = 0;
    for (GXSharpButton* flip : {m_flipXButton, m_flipYButton}) {
        flip->setCheckable(true);
        flip->setToggleType(true);
        flip->setProperty("tag", axis++);
        layout->addWidget(flip);
        // The window controller is looked up at the click and not captured, so one that is set
        // after building is found as well; without one the click does nothing.
        connect(flip, &QAbstractButton::clicked, this, [this, flip] {
            if (auto* window = qobject_cast<GXWindowController*>(windowControllerObject()))
                window->flipButton(flip);
        });
    }
    // The opacity field with its caption to the left, as the effect fields.
    auto* opacityRow = new QHBoxLayout;
    auto* opacityTitle = new QLabel(StringAdditions::localizedString(QStringLiteral("Opacity")), m_miscView);
    opacityTitle->setObjectName(QStringLiteral("opacityTitleTextField"));
    m_opacityTextField = new GXTextField(m_miscView);
    m_opacityTextField->setNumeric(true);
    m_opacityTextField->setObjectName(QStringLiteral("opacityTextField"));
    opacityTitle->setBuddy(m_opacityTextField);
    opacityRow->addWidget(opacityTitle, 1);
    opacityRow->addWidget(m_opacityTextField, 1);
    layout->addLayout(opacityRow);
    m_blendModePopUpButton = new GXBlendModePopUpButton(m_miscView);
    m_blendModePopUpButton->setObjectName(QStringLiteral("blendModePopUpButton"));
    // Filled before makeBindings ties selectedTag to the layers: a value that reached an empty
    // list would find no item to select.
    fillBlendModePopUp(m_blendModePopUpButton);
    // The title is already in this layout, near its top. Adding it again moves it, since Qt takes
    // a widget out of its old place first, and so it ends up directly above the pop-up.
    if (m_blendModeTitleTextField)
        layout->addWidget(m_blendModeTitleTextField);
    layout->addWidget(m_blendModePopUpButton);
    // The envelope well: one frame of the transforms sheet, the one of the
    // layer's transform type; a click opens the transform pop-over beside it.
    m_transformImageView = new GXSharpImageView(m_miscView);
    m_transformImageView->setObjectName(QStringLiteral("transformImageView"));
    m_transformImageView->setFixedSize(GXSharpImageView::kItemSize.toSize());
    m_transformImageView->setMenu(new QMenu(m_transformImageView));
    const QString appearance = GXEnvironment::isDarkAppearance() ? QString() : QStringLiteral("_light");
    // A dark appearance loads transforms_2D, a light one transforms_2D_light. If the sheet cannot
    // be loaded the well stays without a picture map, but its click is still connected.
    const Image sheet = GXWorkspace::templateImageNamed(QStringLiteral("transforms_2D") + appearance);
    if (!sheet.isNull())
        m_transformImageView->setImageMap(sheet.toQImage());
    connect(m_transformImageView, &GXSharpImageView::action, this, [this] {
        if (auto* window = qobject_cast<GXWindowController*>(windowControllerObject()))
            window->toggleTransformPanelAction(m_transformImageView);
    });
    layout->addWidget(m_transformImageView);
}

// ---- Bindings -----------------------------------------------------------------------

QString GXStyleController::transformerNameForOptionSet(BindingOptionSet set)
{
    switch (set) {
    case BindingOptionSet::Plain:
        return QString();
    case BindingOptionSet::Compass:
        return QStringLiteral("DegreeValueTransformer");
    case BindingOptionSet::Direct:
        return QStringLiteral("DirectDegreeValueTransformer");
    case BindingOptionSet::Negated:
        return negateBooleanTransformerName;
    case BindingOptionSet::Cube:
        return QStringLiteral("CubePowerValueTransformer");
    case BindingOptionSet::FitOrTile:
        return QStringLiteral("BooleanMatchPositionValueTransformer");
    case BindingOptionSet::Tiled:
        return QStringLiteral("GXBooleanPref1ValueTransformer");
    }
    return QString();
}

// The disabled state is kept per widget and not per binding, because one widget can have several:
// the mask angle slider has a value and an enabled binding. If both stop applying and the value
// comes back first, the slider stays disabled; once the enabled binding is back as well, the
// slider is enabled and the mask switch has the last word.
void GXStyleController::followNotApplicable(Binding* binding)
{
    auto* widget = qobject_cast<QWidget*>(binding->control());
    if (!widget)
        return;
    auto show = [widget, binding](Binding::Marker marker) {
        if (marker == Binding::Marker::NotApplicable) {
            if (!widget->property(kNotApplicable).toBool()) {
                widget->setProperty(kNotApplicable, true);
                widget->setEnabled(false);
            }
            return;
        }
        if (!widget->property(kNotApplicable).toBool())
            return;
        // Applicable again: enabled, unless an enabled-binding of the control
        // says otherwise.
        bool stillNotApplicable = false;
        // Bindings are found as direct children of the widget they serve. A deeper search would
        // also find those of child widgets, and a group view would be held back by the fields
        // inside it.
        for (Binding* other : widget->findChildren<Binding*>(Qt::FindDirectChildrenOnly))
            stillNotApplicable |= other != binding && other->marker() == Binding::Marker::NotApplicable;
        if (stillNotApplicable)
            return;
        // Enabling comes first and the refresh of the enabled bindings after it. The other way
        // round, setEnabled(true) would undo a false that the model had just supplied.
        widget->setProperty(kNotApplicable, false);
        widget->setEnabled(true);
        for (Binding* other : widget->findChildren<Binding*>(Qt::FindDirectChildrenOnly))
            if (other->controlProperty() == "enabled")
                other->refresh();
    };
    // The widget as context object ends the connection when the widget goes. The direct call that
    // follows is needed because the binding can already carry a marker by now, and no change
    // signal would report that one.
    connect(binding, &Binding::markerChanged, widget, show);
    show(binding->marker());
}

// Returns null and binds nothing when the control or the window controller is missing, so a
// control that a pane did not build is passed over quietly.
Binding* GXStyleController::bindControl(QObject* control, const QByteArray& property, const QString& keyPath,
                                        BindingOptionSet set)
{
    QObject* root = windowControllerObject();
    if (!control || !root)
        return nullptr;
    QString path = keyPath;
    // "self.x" names the same path as "x".
    while (path.startsWith(QLatin1String("self.")))
        path = path.mid(5);
    Binding::Options options;
    options.valueTransformerName = transformerNameForOptionSet(set);
    // With Negated on isImageSource, an image layer's true arrives as false and disables the
    // transform well, and the well's own state is not sent back.
    if (property == "enabled")
        options.valueTransformerName = showOnlyTransformerName(options.valueTransformerName);
    auto* binding = new Binding(control, property, root, path, options);
    followNotApplicable(binding);
    // Kept as guarded pointers: a binding that is destroyed elsewhere reads as null here, so
    // bindings and removeBindings can walk the list at a later time.
    m_bindings << binding;
    return binding;
}

QList<Binding*> GXStyleController::bindings() const
{
    QList<Binding*> alive;
    for (const QPointer<Binding>& binding : m_bindings)
        if (binding)
            alive << binding.data();
    return alive;
}

void GXStyleController::removeBindings()
{
    for (const QPointer<Binding>& binding : std::as_const(m_bindings))
        delete binding.data();
    m_bindings.clear();
}

void GXStyleController::makeBindings()
{
    // The flag is set once a window controller exists, so a call made too early can be repeated.
    // After that further calls return at once, and a control that was still null then is not
    // picked up by them.
    if (m_bindingsMade || !windowControllerObject())
        return;
    m_bindingsMade = true;
    using Set = BindingOptionSet;
    // Binds the direct children of a group that have the named property, so several controls in
    // one group can share one value and a child without the property is passed over. The group
    // itself must have been built.
    auto bindGroup = [this](GXGroupControlView* group, const QByteArray& property, const QString& path, Set set) {
        for (QObject* child : group->children()) {
            auto* member = qobject_cast<QWidget*>(child);
            if (member && member->metaObject()->indexOfProperty(property.constData()) >= 0)
                bindControl(member, property, path, set);
        }
    };
    const QString mask = QStringLiteral("styleUnit2D.maskUnit.");
    const QString isMask = layerPath(mask + QStringLiteral("isMask"));

    // The layer's geometry and look (MISC).
    bindControl(m_angleCircularSlider, "value", layerPath(QStringLiteral("angle")), Set::Compass);
    bindControl(m_transformImageView, "imageIndex",
                layerPath(QStringLiteral("dataProvider2D.transformUnit.transformType")));
    bindControl(m_transformImageView, "enabled", layerPath(QStringLiteral("dataSource.isImageSource")), Set::Negated);
    bindControl(m_opacityTextField, "value", layerPath(QStringLiteral("opacity")));
    bindControl(m_blendModePopUpButton, "selectedTag", layerPath(QStringLiteral("compositeOperation")));

    // The plain fill colour: the well shows the layer's colour and writes
    // the picked one; its action then makes the fill a plain colour.
    bindControl(m_fillColorWell, "value", layerPath(QStringLiteral("styleUnit2D.gradientUnit.color")));
    // The gradient's angle, stops and centre; the pads' action then makes
    // the fill a gradient of the kind chosen.
    bindControl(m_gradientAngleSlider, "value", layerPath(QStringLiteral("styleUnit2D.gradientUnit.angle")), Set::Compass);
    bindControl(m_gradientControl, "value", layerPath(QStringLiteral("styleUnit2D.gradientUnit.gradient")));
    bindControl(m_gradientCenterSlider, "value", layerPath(QStringLiteral("styleUnit2D.gradientUnit.offset")));
    // The shading ball's rotation.
    if (m_shaderController)
        bindControl(m_shaderController->rotateSlider(), "value",
                    layerPath(QStringLiteral("styleUnit2D.shaderUnit.rotate")), Set::Compass);
    if (m_shaderController)
        m_shaderController->bindControls();
    // The texture's angle, and the placement controls a texture allows.
    const QString textureTransform = layerPath(QStringLiteral("styleUnit2D.textureUnit.isTransformAvailable"));
    bindControl(m_textureAngleSlider, "value", layerPath(QStringLiteral("styleUnit2D.textureUnit.textureAngle")), Set::Compass);
    bindControl(m_textureAngleSlider, "enabled", textureTransform);
    bindControl(m_textureSlider, "enabled", textureTransform);
    // The picture's scale, by the slider or typed, and its angle typed in
    // degrees.
    const QString textureScale = layerPath(QStringLiteral("styleUnit2D.textureUnit.textureScale"));
    bindControl(m_scaleTextureSlider, "value", textureScale);
    bindControl(m_scaleTextureTextField, "value", textureScale);
    // The field shows the stored angle as it is, while the dial reads the same key through the
    // Compass transformer.
    bindControl(m_textureAngleTextField, "value", layerPath(QStringLiteral("styleUnit2D.textureUnit.textureAngle")));

    // The effect switches and the shadow pads that follow them.
    bindControl(m_strokeSwitch, "value", layerPath(QStringLiteral("styleUnit2D.strokeUnit.isStroke")));
    bindControl(m_dropShadowCheck, "value", layerPath(QStringLiteral("styleUnit2D.isShadow")));
    // The inner shadow's flag is read from its unit, which announces changes
    // (the style's own accessor does not), so undo shows too.
    const QString isInnerShadow = layerPath(QStringLiteral("styleUnit2D.innerShadowUnit.isInnerShadow"));
    bindControl(m_innerShadowCheck, "value", isInnerShadow);
    bindControl(m_glowCheck, "value", layerPath(QStringLiteral("styleUnit2D.isGlow")));
    bindControl(m_shadowSlider, "enabled", layerPath(QStringLiteral("styleUnit2D.isShadow")));
    bindControl(m_innerShadowSlider, "enabled", isInnerShadow);

    // The mask controls follow the mask switch.
    bindControl(m_maskOffsetSlider, "value", layerPath(mask + QStringLiteral("phase")));
    bindControl(m_maskAngleSlider, "value", layerPath(mask + QStringLiteral("textureAngle")), Set::Direct);
    bindControl(m_maskOffsetSlider, "enabled", isMask);
    bindControl(m_maskAngleSlider, "enabled", isMask);
    bindControl(m_maskImageView, "enabled", isMask);
    bindControl(m_maskImageView, "dataRef", layerPath(mask + QStringLiteral("dataRef")));
    bindGroup(m_maskScaleGroupControlView, "value", layerPath(mask + QStringLiteral("textureScale")), Set::Cube);
    // Disabling a widget in Qt disables its children too, so the members of a group need no
    // enabled bindings of their own.
    bindControl(m_maskScaleGroupControlView, "enabled", isMask);
    bindGroup(m_maskBrightnessGroupControlView, "value", layerPath(mask + QStringLiteral("brightness")), Set::Plain);
    bindControl(m_maskBrightnessGroupControlView, "enabled", isMask);
    bindGroup(m_maskContrastGroupControlView, "value", layerPath(mask + QStringLiteral("contrast")), Set::Plain);
    bindControl(m_maskContrastGroupControlView, "enabled", isMask);
    // The number fields, not their captions (labels are text fields too).
    QList<GXTextField*> position;
    for (GXTextField* field : m_maskPositionGroupControlView->findChildren<GXTextField*>())
        if (!qobject_cast<GXUITextField*>(field))
            position.append(field);
    // Fields and keys are paired by position: the first field found gets phaseX, the second
    // phaseY, the third textureAngle. Another order of fields in the group would swap what they
    // edit. The smaller count bounds the loop, so with two fields textureAngle is left unbound.
    const QStringList positionKeys{QStringLiteral("phaseX"), QStringLiteral("phaseY"), QStringLiteral("textureAngle")};
    for (qsizetype i = 0; i < std::min(position.size(), positionKeys.size()); ++i)
        bindControl(position.at(i), "value", layerPath(mask + positionKeys.at(i)));
    bindControl(m_maskPositionGroupControlView, "enabled", isMask);
}

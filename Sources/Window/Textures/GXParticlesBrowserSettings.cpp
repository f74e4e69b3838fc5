// The spray page's settings: the feature check boxes with their settings
// buttons, the four pages of the settings pop-over (lights, distribution
// map, shadow, colorize), and the bindings of every control to the selected
// layers' spray.

#include "Sources/Window/Textures/GXParticlesBrowserController.h"

#include "Platform/Foundation/Binding.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXRadioButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <numbers>

// Controls are built under fixed object names, and the binding code looks those names up to tie
// each control to a key of the selected layers' spray unit. The pages must exist before
// bindControls runs, because addBinding climbs a control's parents to decide whether to bind now
// or to keep a maker for its settings page. toggleSettingsButton runs the makers of the page it
// opens; closing the pop-over blanks its content at once and deletes those bindings a little
// later. Values and enable conditions are separate bindings, so one control may carry several.
Q_DECLARE_LOGGING_CATEGORY(lcParticlesBrowser)

namespace {

// Hides of the settings pop-over reach the controller as "did close".
class ParticlesSettingsCloseFilter : public QObject
{
public:
    // The filter is a child of the object given as parent, here the pop-over it watches, so it
    // goes away together with it and needs no other owner.
    ParticlesSettingsCloseFilter(QObject* parent, std::function<void()> closed)
        : QObject(parent), m_closed(std::move(closed))
    {
    }
    // Only observes: the callback runs while the hide is being delivered, and the event is then
    // passed on. Whatever called hide() therefore finds popoverDidClose already done when it
    // continues.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_closed)
            m_closed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_closed;
};

// The name is more than a label for debugging: control() finds the widget by it and the binding
// tables repeat it, so a renamed control has to be renamed there too.
GXSlider* particlesSlider(QWidget* parent, const char* name, double min, double max)
{
    auto* slider = new GXSlider(parent);
    slider->setObjectName(QLatin1String(name));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    return slider;
}

// Makes a number field without a range; limits are set only on the sliders and steppers bound to
// the same keys.
GXTextField* particlesField(QWidget* parent, const char* name)
{
    auto* field = new GXTextField(parent);
    field->setObjectName(QLatin1String(name));
    field->setNumeric(true);
    // Room for a value such as "0.14" or "360" whole, with the field's frame
    // and margins: a narrow inspector shortens the slider beside it instead.
    const QMargins margins = field->textMargins();
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + margins.left() + margins.right() + 12);
    // The cap is 60 pixels, but never below the minimum just computed: a font that needs 72 gives
    // a maximum of 72, while one that needs 50 leaves 60.
    field->setMaximumWidth(std::max(60, field->minimumWidth()));
    return field;
}

// A stepper bound to the same key as a slider should get the slider's range, as both write the
// same value; passes, for one, run from 1 to 10 in both.
GXStepper* particlesStepper(QWidget* parent, const char* name, double min, double max, double increment)
{
    auto* stepper = new GXStepper(parent);
    stepper->setObjectName(QLatin1String(name));
    stepper->setMinValue(min);
    stepper->setMaxValue(max);
    stepper->setIncrement(increment);
    return stepper;
}

GXColorWell* particlesColorWell(QWidget* parent, const char* name)
{
    auto* well = new GXColorWell(parent);
    well->setObjectName(QLatin1String(name));
    return well;
}

// The two strings differ in use: name is the object name for lookups and stays as it is, title is
// the key that is looked up for the text in the user's language.
QLabel* particlesTitle(QWidget* parent, const char* name, const char* title)
{
    auto* label = new QLabel(StringAdditions::localizedString(QLatin1String(title)), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// No range is set here. The dials are bound through a degree transformer, whereas the number
// fields beside them take the same angle keys without one.
GXCircularSlider* particlesDial(QWidget* parent, const char* name)
{
    auto* dial = new GXCircularSlider(parent);
    dial->setObjectName(QLatin1String(name));
    dial->setFixedSize(36, 36);
    return dial;
}

GXStereoSlider* particlesPad(QWidget* parent, const char* name)
{
    auto* pad = new GXStereoSlider(parent);
    pad->setObjectName(QLatin1String(name));
    pad->setStereoSliderStyle(GXStereoSlider::SquarePicture);
    pad->setMinimumSize(80, 80);
    return pad;
}

// A placement pop-up: "Fit" (1), "Stretch" (3), "Tile" (4).
GXPopUpButton* particlesPlacementPopUp(QWidget* parent, const char* name)
{
    auto* popUp = new GXPopUpButton(parent);
    popUp->setObjectName(QLatin1String(name));
    const std::pair<const char*, int> items[] = {{"Fit", 1}, {"Stretch", 3}, {"Tile", 4}};
    for (const auto& [title, tag] : items) {
        popUp->addItem(StringAdditions::localizedString(QLatin1String(title)));
        // The tag goes on the item just added, the last one. Tags are not positions: "Stretch"
        // sits at index 1 but carries 3, so the selection has to be read and written by tag, as
        // the selectedTag bindings do.
        popUp->setItemData(popUp->count() - 1, tag, ControlAdditions::TagRole);
    }
    return popUp;
}

// The size the map pages' group controls are laid out in.
constexpr QSize kParticlesGroupSize(200, 27);

// The parts are named after the group, for example "particlesDistrMapScaleGroupSlider", "…Field"
// and "…Stepper". bindMapPages puts these names together again to bind each part, so the suffixes
// must stay the same in both places.
GXGroupControlView* particlesScaleGroup(QWidget* parent, const char* name, double min, double max)
{
    auto* group = GXGroupControlView::groupControlsView(QSizeF(kParticlesGroupSize), min, max, true, parent);
    group->setObjectName(QLatin1String(name));
    // The qualified call picks QWidget's own setFixedSize, whatever the group class may declare
    // under that name.
    group->QWidget::setFixedSize(kParticlesGroupSize);
    const QString base = QLatin1String(name);
    group->slider()->setObjectName(base + QStringLiteral("Slider"));
    group->textField()->setObjectName(base + QStringLiteral("Field"));
    group->stepper()->setObjectName(base + QStringLiteral("Stepper"));
    return group;
}

// X and Y of a map's offset and its rotation, as typed numbers.
GXGroupControlView* particlesPositionGroup(QWidget* parent, const char* name)
{
    auto* group = new GXGroupControlView(parent);
    group->setObjectName(QLatin1String(name));
    // Wide enough for the rotation field after the two captioned ones.
    group->QWidget::setFixedSize(kParticlesGroupSize + QSize(70, 0));
    const QString base = QLatin1String(name);
    // Each field is handed to the call that adds the next one, with null for the first, which
    // fixes the order of creation: X, then Y, then rotation.
    GXTextField* x = group->addTextFieldLabeled(QStringLiteral("X"), QString(), nullptr);
    x->setObjectName(base + QStringLiteral("XField"));
    GXTextField* y = group->addTextFieldLabeled(QStringLiteral("Y"), QString(), x);
    y->setObjectName(base + QStringLiteral("YField"));
    GXTextField* rotation = group->addTextFieldLabeled(QString(), QStringLiteral("angle_icon"), y);
    rotation->setObjectName(base + QStringLiteral("RotationField"));
    return group;
}

} // namespace

// ---- The distribution-map type buttons --------------------------------------------------

void GXParticlesTypeButtons::addButton(QAbstractButton* button, int tag)
{
    // Only the pointer is kept, so a button must live as long as this object. Both buttons and
    // this object are children of the same page, which ensures it.
    m_buttons.append({button, tag});
    // The signal toggled comes for clicks and for setChecked from code alike, but only when the
    // state really changes. Setting the tag that is already on therefore announces nothing.
    connect(button, &QAbstractButton::toggled, this, [this, tag](bool on) {
        if (on)
            emit selectedTagChanged(tag);
    });
}

// Reads the buttons themselves instead of a stored value, so there is no second copy to fall out
// of step. The first button found on, in the order they were added, gives the tag.
int GXParticlesTypeButtons::selectedTag() const
{
    for (const auto& [button, tag] : m_buttons)
        if (button->isChecked())
            return tag;
    return 0;
}

// Goes through all the buttons, so a tag that no button has, such as 0, ends with every one off.
// For tag 2, button 1 is turned off first and button 2 then turned on; only the second change is
// announced.
void GXParticlesTypeButtons::setSelectedTag(int tag)
{
    for (const auto& [button, buttonTag] : m_buttons) {
        if (buttonTag == tag) {
            button->setChecked(true);
            continue;
        }
        // The group refuses to turn its chosen button off; the spray may have no type.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(false);
        // Puts back what was saved, so that the user's next click again turns the other button
        // off.
        button->setAutoExclusive(exclusive);
    }
}

// ---- Building -------------------------------------------------------------------------

void GXParticlesBrowserController::buildSettingsControls(QWidget* page)
{
    // The random placement (cell, passes, randomize, size, rotation, angle)
    // sits between two separator lines.
    auto* placement = new GXBackgroundView(page);
    placement->setObjectName(QStringLiteral("particlesRandomPlacementView"));
    auto* grid = new QGridLayout(placement);
    int row = 0;
    // Holds grid and row by reference, so it adds to whatever grid points to at the call. The
    // title takes column 0 and the controls follow from column 1, which puts a row's stepper,
    // where it has one, in column 3.
    const auto addRow = [&grid, &row](QWidget* title, std::initializer_list<QWidget*> controls) {
        grid->addWidget(title, row, 0);
        int column = 1;
        for (QWidget* control : controls)
            grid->addWidget(control, row, column++);
        ++row;
    };
    // The helpers make the widgets as children of page; adding them to the grid moves them under
    // the placement view. Lookups by name still work, since findChild searches all levels.
    addRow(particlesTitle(page, "particlesCellSizeTitle", "Cell Size"),
           {particlesSlider(page, "particlesCellSizeSlider", 0.02, 1), particlesField(page, "particlesCellSizeField")});
    addRow(particlesTitle(page, "particlesNumberOfPassesTitle", "Passes"),
           {particlesSlider(page, "particlesNumberOfPassesSlider", 1, 10), particlesField(page, "particlesNumberOfPassesField"),
            particlesStepper(page, "particlesNumberOfPassesStepper", 1, 10, 1)});
    addRow(particlesTitle(page, "particlesRandomizeTitle", "Randomize"),
           {particlesSlider(page, "particlesDispositionSlider", 0, 1), particlesField(page, "particlesDispositionField")});
    addRow(particlesTitle(page, "particlesSizeFluctuationTitle", "Size"),
           {particlesSlider(page, "particlesSizeFluctuationSlider", 0, 1), particlesField(page, "particlesSizeFluctuationField")});
    addRow(particlesTitle(page, "particlesAngleFluctuationTitle", "Rotation"),
           {particlesSlider(page, "particlesAngleFluctuationSlider", 0, 1),
            particlesField(page, "particlesAngleFluctuationField")});
    // The dial, the field and the stepper all edit the key "angle". Only the dial goes through a
    // transformer, so the stepper's range of -360 to 360 is that of the key's own value.
    addRow(particlesTitle(page, "particlesAngleTitle", "Angle"),
           {particlesDial(page, "particlesAngleCircularSlider"), particlesField(page, "particlesAngleField"),
            particlesStepper(page, "particlesAngleStepper", -360, 360, 1)});
    // The caller must have given page a QVBoxLayout already: the cast gives null for any other
    // layout, and its result is used at once, here and for the second grid.
    qobject_cast<QVBoxLayout*>(page->layout())->addWidget(placement);

    // From here on grid and row serve the second block, the feature rows. This grid has no parent
    // until addLayout hands it to the page's layout below.
    grid = new QGridLayout;
    row = 0;
    auto* brush = new GXCheckBox(page);
    brush->setObjectName(QStringLiteral("particlesBrushToNormalsCheckBox"));
    brush->setText(StringAdditions::localizedString(QStringLiteral("Follow Shape")));
    grid->addWidget(brush, row++, 0, 1, 3);

    // A feature check box beside the button of its settings page.
    struct Feature
    {
        int tag;
        const char* name;
        const char* title;
    };
    for (const Feature& feature : {Feature{LightsSettingsTag, "Lights", "Lights"},
                                   Feature{DistrMapSettingsTag, "DistrMap", "Distribution Map"},
                                   Feature{ShadowSettingsTag, "Shadow", "Shadow"},
                                   Feature{ColorizeSettingsTag, "Colorize", "Colorize"}}) {
        auto* check = new GXCheckBox(page);
        // The middle part comes from the feature's name, giving for example
        // "particlesDistrMapCheckBox", which is how the main binding table refers to it.
        check->setObjectName(QStringLiteral("particles%1CheckBox").arg(QLatin1String(feature.name)));
        check->setText(StringAdditions::localizedString(QLatin1String(feature.title)));
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("particles%1SettingsButton").arg(QLatin1String(feature.name)));
        button->setText(QStringLiteral("⚙"));
        button->setToolTip(StringAdditions::localizedString(QStringLiteral("Settings")));
        // A copy for the lambdas: the feature is an element of a temporary list that is gone after
        // the loop, long before the first click.
        const int tag = feature.tag;
        connect(button, &QToolButton::clicked, this, [this, tag, button] { toggleSettingsButton(tag, button); });
        connect(check, &GXCheckBox::valueChanged, this, [this, tag](bool on) { toggleSettingsCheckBox(tag, on); });
        m_settingsCheckBoxes.insert(tag, check);
        m_settingsButtons.insert(tag, button);
        // The check box covers columns 0 and 1 and the button takes column 2. The row number
        // advances only with the second call, which keeps the two on one line.
        grid->addWidget(check, row, 0, 1, 2);
        grid->addWidget(button, row++, 2);
    }
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(grid);

    // The pop-over is a window of its own, without a parent, so a search through the controller's
    // view does not reach its pages; control() looks through those separately. As a Qt popup it
    // also closes on a click outside it.
    m_settingsPopover = new QWidget(nullptr, Qt::Popup);
    m_settingsPopover->setObjectName(QStringLiteral("particlesSettingsPopover"));
    m_settingsStack = new QStackedLayout(m_settingsPopover);
    // The blank page stands in whenever no settings are on show. settingsContentPage compares
    // against it to report null.
    m_emptySettingsPage = new QWidget(m_settingsPopover);
    m_settingsStack->addWidget(m_emptySettingsPage);
    // The pages go into this hash before anything is bound, as settingsPageTagOf recognises a
    // page's controls through it. The distribution-map and colorize builders also need their map
    // wells, which must have been created by now.
    m_settingsPages.insert(LightsSettingsTag, buildLightsPage());
    m_settingsPages.insert(DistrMapSettingsTag, buildDistrMapPage());
    m_settingsPages.insert(ShadowSettingsTag, buildShadowPage());
    m_settingsPages.insert(ColorizeSettingsTag, buildColorizePage());
    // A hash has no fixed order, so the pages' positions in the stack may vary. Pages are
    // therefore chosen by widget and never by index.
    for (QWidget* settings : std::as_const(m_settingsPages))
        m_settingsStack->addWidget(settings);
    m_settingsStack->setCurrentWidget(m_emptySettingsPage);
    // Installed after the stack is ready, because the callback switches it to the blank page.
    m_settingsPopover->installEventFilter(new ParticlesSettingsCloseFilter(m_settingsPopover, [this] { popoverDidClose(); }));
}

// Like the other page builders, returns a widget without a parent; adding it to the settings stack
// makes it a child of the pop-over, which owns it from then on.
QWidget* GXParticlesBrowserController::buildLightsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("particlesLightsSettingsView"));
    auto* form = new QFormLayout(page);
    auto* colours = new QHBoxLayout;
    colours->addWidget(particlesColorWell(page, "particlesAmbientColorWell"));
    colours->addWidget(particlesColorWell(page, "particlesDiffuseColorWell"));
    colours->addWidget(particlesColorWell(page, "particlesSpecularColorWell"));
    form->addRow(StringAdditions::localizedString(QStringLiteral("Colors")), colours);
    // The stretch of 1 gives spare width to the slider, while the field keeps to its own limits.
    const auto sliderRow = [form](const char* title, QWidget* slider, QWidget* field) {
        auto* row = new QHBoxLayout;
        row->addWidget(slider, 1);
        row->addWidget(field);
        form->addRow(StringAdditions::localizedString(QLatin1String(title)), row);
    };
    sliderRow("Amount", particlesSlider(page, "particlesLightAmountSlider", 0, 100), particlesField(page, "particlesLightAmountField"));
    sliderRow("Glossiness", particlesSlider(page, "particlesLightGlosinessSlider", 0, 1),
              particlesField(page, "particlesLightGlosinessField"));
    auto* offset = new GXStereoSlider(page);
    offset->setObjectName(QStringLiteral("particlesLightOffsetStereoSlider"));
    // The pad's limit is a quarter turn in radians, about 1.571, unlike the shadow page's pad,
    // which is set to 12. Each pad gets the scale of the key it edits.
    offset->setMaxRadius(std::numbers::pi / 2);
    offset->setMinimumSize(80, 80);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Light")), offset);
    // This field is bound to "lightAngle", a key apart from the pad's "lightPhase".
    form->addRow(StringAdditions::localizedString(QStringLiteral("Angle")), particlesField(page, "particlesLightAngleField"));
    page->adjustSize();
    return page;
}

// The blur slider and stepper share the range 0 to 50 because they edit one key. Offset and
// azimuth have no slider, only a field and a stepper.
QWidget* GXParticlesBrowserController::buildShadowPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("particlesShadowSettingsView"));
    auto* form = new QFormLayout(page);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Color")), particlesColorWell(page, "particlesShadowColorWell"));
    auto* blur = new QHBoxLayout;
    blur->addWidget(particlesSlider(page, "particlesShadowBlurSlider", 0, 50), 1);
    blur->addWidget(particlesField(page, "particlesShadowBlurField"));
    blur->addWidget(particlesStepper(page, "particlesShadowBlurStepper", 0, 50, 1));
    form->addRow(StringAdditions::localizedString(QStringLiteral("Blur")), blur);
    auto* offset = new QHBoxLayout;
    offset->addWidget(particlesField(page, "particlesShadowOffsetField"));
    offset->addWidget(particlesStepper(page, "particlesShadowOffsetStepper", 0, 100, 1));
    form->addRow(StringAdditions::localizedString(QStringLiteral("Offset")), offset);
    auto* azimuth = new QHBoxLayout;
    azimuth->addWidget(particlesField(page, "particlesShadowAzimuthField"));
    // The stepper edits the azimuth key as it is stored, from 0 to 1: one step is 1/360, about
    // 0.0028, and 90 steps make 0.25. The field beside it shows the same key through a
    // transformer, so the two hold different numbers.
    azimuth->addWidget(particlesStepper(page, "particlesShadowAzimuthStepper", 0, 1, 1.0 / 360));
    form->addRow(StringAdditions::localizedString(QStringLiteral("Azimuth")), azimuth);
    auto* position = new GXStereoSlider(page);
    position->setObjectName(QStringLiteral("particlesShadowStereoSlider"));
    position->setMaxRadius(12);
    position->setMinimumSize(80, 80);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Position")), position);
    page->adjustSize();
    return page;
}

QWidget* GXParticlesBrowserController::buildDistrMapPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("particlesDistrMapSettingsView"));
    auto* layout = new QVBoxLayout(page);
    auto* types = new QHBoxLayout;
    m_shapeBasedRadioButton = new GXRadioButton(StringAdditions::localizedString(QStringLiteral("Shape Based")), page);
    m_shapeBasedRadioButton->setObjectName(QStringLiteral("particlesShapeBasedRadioButton"));
    m_textureRadioButton = new GXRadioButton(StringAdditions::localizedString(QStringLiteral("Texture")), page);
    m_textureRadioButton->setObjectName(QStringLiteral("particlesTextureRadioButton"));
    // Made a child of the page although it is no widget: settingsPageTagOf climbs QObject parents,
    // and this is how its binding comes to wait for the page. control() finds widgets only, so the
    // object is kept in a member.
    m_distrMapTypeButtons = new GXParticlesTypeButtons(page);
    m_distrMapTypeButtons->addButton(m_shapeBasedRadioButton, 1);
    m_distrMapTypeButtons->addButton(m_textureRadioButton, 2);
    for (GXRadioButton* button : {m_shapeBasedRadioButton, m_textureRadioButton}) {
        // Qt sends clicked after toggled, so the new type has been announced before the refresh
        // asks what the spray holds. Changes made from code send no clicked and do not come this
        // way.
        connect(button, &QAbstractButton::clicked, this, [this] { distrMapTypeRadioButton(); });
        types->addWidget(button);
    }
    types->addStretch(1);
    layout->addLayout(types);

    // The texture's placement, picture, offset, turn and scale.
    auto* texture = new QGridLayout;
    texture->addWidget(particlesTitle(page, "particlesDistrMapPlacementTitle", "Placement"), 0, 0);
    texture->addWidget(particlesPlacementPopUp(page, "particlesDistrMapPlacementPopUp"), 0, 1, 1, 2);
    auto* picture = new QHBoxLayout;
    // The well was created elsewhere and moves here. Under this page its binding counts as one of
    // the page's and is made only when the page is shown.
    m_distrMapWell->setParent(page);
    picture->addWidget(m_distrMapWell);
    picture->addWidget(particlesPad(page, "particlesDistrMapPositionStereoSlider"));
    picture->addWidget(particlesDial(page, "particlesDistrMapAngleSlider"), 0, Qt::AlignTop);
    picture->addStretch(1);
    texture->addLayout(picture, 1, 0, 1, 3);
    texture->addWidget(particlesTitle(page, "particlesDistrMapScaleTitle", "Scale"), 2, 0);
    // The range -2 to 2 belongs to the control, not to the stored scale, because the group's parts
    // are bound through the cube transformer. The height map's group below has no transformer and
    // so uses the key's own range, 0.1 to 10.
    texture->addWidget(particlesScaleGroup(page, "particlesDistrMapScaleGroup", -2, 2), 2, 1, 1, 2);
    texture->addWidget(particlesTitle(page, "particlesDistrMapPositionTitle", "Position"), 3, 0);
    texture->addWidget(particlesPositionGroup(page, "particlesDistrMapPositionGroup"), 3, 1, 1, 2);
    layout->addLayout(texture);

    // The content's height map: its offset and scale.
    auto* height = new QGridLayout;
    height->addWidget(particlesTitle(page, "particlesHeightMapPositionTitle", "Offset"), 0, 0);
    height->addWidget(particlesPad(page, "particlesHeightMapStereoSlider"), 0, 1, Qt::AlignLeft);
    height->addWidget(particlesTitle(page, "particlesHeightMapScaleTitle", "Scale"), 1, 0);
    height->addWidget(particlesScaleGroup(page, "particlesHeightMapScaleGroup", 0.1, 10), 1, 1);
    layout->addLayout(height);
    page->adjustSize();
    return page;
}

QWidget* GXParticlesBrowserController::buildColorizePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("particlesColorizeSettingsView"));
    auto* layout = new QGridLayout(page);
    // A title is placed at row and its control at row++, so the number moves on once per line. A
    // new line has to follow the same pattern or it will overlap its neighbour.
    int row = 0;
    auto* picture = new QHBoxLayout;
    m_colorizeMapWell->setParent(page);
    picture->addWidget(m_colorizeMapWell);
    picture->addWidget(particlesPad(page, "particlesColorizePositionStereoSlider"));
    picture->addWidget(particlesDial(page, "particlesColorizeAngleSlider"), 0, Qt::AlignTop);
    picture->addStretch(1);
    layout->addLayout(picture, row++, 0, 1, 2);
    layout->addWidget(particlesTitle(page, "particlesColorizePlacementTitle", "Placement"), row, 0);
    layout->addWidget(particlesPlacementPopUp(page, "particlesColorizePlacementPopUp"), row++, 1);
    layout->addWidget(particlesTitle(page, "particlesColorizeScaleTitle", "Scale"), row, 0);
    layout->addWidget(particlesScaleGroup(page, "particlesColorizeScaleGroup", -2, 2), row++, 1);
    layout->addWidget(particlesTitle(page, "particlesColorizePositionTitle", "Position"), row, 0);
    layout->addWidget(particlesPositionGroup(page, "particlesColorizePositionGroup"), row++, 1);
    layout->addWidget(particlesTitle(page, "particlesColorizeAmountTitle", "Amount"), row, 0);
    // Amount and contrast run from -1 to 1 with their neutral 0 in the middle, which is where
    // Reset puts them.
    layout->addWidget(particlesSlider(page, "particlesColorizeAmountSlider", -1, 1), row++, 1);
    layout->addWidget(particlesTitle(page, "particlesColorizeContrastTitle", "Contrast"), row, 0);
    layout->addWidget(particlesSlider(page, "particlesColorizeContrastSlider", -1, 1), row++, 1);
    layout->addWidget(particlesTitle(page, "particlesColorizePosterizeTitle", "Posterize"), row, 0);
    layout->addWidget(particlesSlider(page, "particlesColorizePosterizeSlider", 0, 1), row++, 1);
    auto* reset = new QPushButton(StringAdditions::localizedString(QStringLiteral("Reset")), page);
    reset->setObjectName(QStringLiteral("particlesColorizeResetButton"));
    connect(reset, &QPushButton::clicked, this, [this] { colorizeReset(); });
    layout->addWidget(reset, row++, 1, Qt::AlignRight);
    page->adjustSize();
    return page;
}

// Looks in the controller's view first and then in each settings page, shown or not. Names should
// be unique across the pages, since the hash gives no fixed order among them. A page is not its
// own child, so it must be fetched with settingsPage. Null when nothing matches.
QWidget* GXParticlesBrowserController::control(const QString& objectName) const
{
    if (m_view)
        if (auto* found = m_view->findChild<QWidget*>(objectName))
            return found;
    for (QWidget* settings : m_settingsPages)
        if (auto* found = settings->findChild<QWidget*>(objectName))
            return found;
    return nullptr;
}

// Null for a tag without a page; the two getters that follow treat unknown tags in the same way.
QWidget* GXParticlesBrowserController::settingsPage(int tag) const
{
    return m_settingsPages.value(tag);
}

QToolButton* GXParticlesBrowserController::settingsButton(int tag) const
{
    return m_settingsButtons.value(tag);
}

GXCheckBox* GXParticlesBrowserController::settingsCheckBox(int tag) const
{
    return m_settingsCheckBoxes.value(tag);
}

// Also null before the stack has been built, so it can be called at any time.
QWidget* GXParticlesBrowserController::settingsContentPage() const
{
    QWidget* current = m_settingsStack ? m_settingsStack->currentWidget() : nullptr;
    return current == m_emptySettingsPage ? nullptr : current;
}

// ---- The settings pop-over --------------------------------------------------------------

void GXParticlesBrowserController::toggleSettingsButton(int tag, QWidget* sender)
{
    // Both checks matter. Closing by a click elsewhere leaves the remembered tag as it was, so
    // after the Lights page closed that way the tag is still 1; only the visibility check lets its
    // button open the page again instead of hiding what is hidden already.
    if (tag == m_visibleSettingsViewTag && m_settingsPopover->isVisible()) {
        // Hiding runs popoverDidClose before the next line, which blanks the stack and queues the
        // unbinding. The tag is not touched there, so it is cleared here.
        m_settingsPopover->hide();
        m_visibleSettingsViewTag = NoSettingsTag;
        return;
    }
    // The page's controls show the selected layers' spray from now on; the
    // type buttons show the selected layer's type before the page does.
    bindSettingsPage(tag);
    // The explicit refresh counts when the page was closed and reopened before the queued
    // unbinding ran: bindSettingsPage then finds the page still bound and makes nothing afresh.
    if (tag == DistrMapSettingsTag)
        distrMapTypeRadioButton();
    // An unknown tag shows the pop-over without content.
    QWidget* content = m_settingsPages.value(tag, m_emptySettingsPage);
    // The pop-over is the size of the page it shows: the other pages, out of
    // sight, ask for no room (a larger one would widen it past its place).
    for (int i = 0; i < m_settingsStack->count(); ++i) {
        QWidget* page = m_settingsStack->widget(i);
        page->setSizePolicy(page == content ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                            : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    m_settingsStack->setCurrentWidget(content);
    content->setAutoFillBackground(true);
    // The pop-over serves pages of different sizes, so no minimum may remain that would keep a
    // small page at the size of a larger one. Activating the layout next brings its size hint up
    // to date before it is read.
    m_settingsPopover->setMinimumSize(0, 0);
    m_settingsStack->activate();
    // The size is the larger of hint and minimum hint in each direction, and at least 40 by 40. A
    // page asking for 220 by 30 gets 220 by 40, and the blank page still gives a visible pop-over.
    m_settingsPopover->resize(m_settingsPopover->sizeHint()
                                  .expandedTo(m_settingsPopover->minimumSizeHint())
                                  .expandedTo(QSize(40, 40)));
    // Read at every opening, before the pop-over shows, so that it follows a change of appearance
    // made in between.
    m_settingsPopover->setProperty("appearance", GXEnvironment::currentAppearance());
    // Beside the button, on the side with room, wholly on its screen.
    if (sender)
        WindowAdditions::placePopover(*m_settingsPopover, *sender, WindowAdditions::PopoverEdge::Beside);
    m_settingsPopover->show();
    // Set for an unknown tag as well, so a second press with that tag closes the blank pop-over.
    m_visibleSettingsViewTag = tag;
}

// Acts only on the feature's own page: switching Shadow (3) off while Lights (1) is shown leaves
// the pop-over open. Switching a feature on does not open anything. The remembered tag stays,
// which does no harm as it is read together with the visibility.
void GXParticlesBrowserController::toggleSettingsCheckBox(int tag, bool on)
{
    if (!on && m_settingsPopover->isVisible() && m_visibleSettingsViewTag == tag)
        m_settingsPopover->hide();
}

void GXParticlesBrowserController::popoverDidClose()
{
    if (m_settingsStack)
        m_settingsStack->setCurrentWidget(m_emptySettingsPage);
    // Unbound once the event that closed the pop-over is over: that event may
    // come from inside one of the page's bindings. Shown again by then, the
    // page keeps its bindings.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Visibility is asked again when the queued call runs. If another page was opened
            // meanwhile, bindSettingsPage has already replaced the old bindings and the new ones
            // must stay. With this as context object, Qt drops the call if the controller is
            // destroyed first.
            if (!m_settingsPopover || !m_settingsPopover->isVisible())
                unbindSettingsPage();
        },
        Qt::QueuedConnection);
}

// Looks for the binding by its control among those in force. While the distribution-map page is
// not bound there is none, and the call does nothing.
void GXParticlesBrowserController::distrMapTypeRadioButton()
{
    for (Binding* binding : bindings())
        if (binding->control() == m_distrMapTypeButtons)
            binding->refresh();
}

void GXParticlesBrowserController::colorizeReset()
{
    if (!m_window)
        return;
    // Through the selection's controller, so that the document registers the
    // undo; both values in one step.
    UndoManager* undo = m_window->document() ? m_window->document()->undoManager() : nullptr;
    // Without a document or undo manager the values are still written, only not grouped. The same
    // pointer decides on opening and closing, so the two calls pair up.
    if (undo)
        undo->beginUndoGrouping();
    for (const QString& key : {QStringLiteral("colorizeTextureAmount"), QStringLiteral("colorizeTextureContrast")}) {
        // The path starts at "selection" because the call is made on the layers controller itself;
        // unitKeyPathFormat starts one step earlier, at the window. The prefix written here has to
        // match the rest of that format.
        const Status status = m_window->selectedLayersController()->setValueForKeyPath(
            0.0, QStringLiteral("selection.styleUnit2D.pictureSprayUnit.") + key);
        // A failed write is logged and the loop goes on, so the other value is still reset and the
        // undo group below still gets closed.
        if (!status)
            qCWarning(lcParticlesBrowser).noquote() << "The colorize setting could not be reset:" << status.error();
    }
    if (undo)
        undo->endUndoGrouping();
}

// ---- Bindings ----------------------------------------------------------------------------

Binding* GXParticlesBrowserController::bindUnit(QObject* control, const QByteArray& property, const QString& unitKey,
                                                const QString& transformer, bool enableCondition)
{
    // A control that was not found is passed over without a word, so a misspelt name in the tables
    // shows only as a control that does nothing. Null also comes back when the binding is put off
    // until its page is shown, so it does not by itself mean failure.
    if (!control || !m_window)
        return nullptr;
    Binding::Options options;
    options.valueTransformerName = transformer;
    // Conjoined bindings on one "enabled" property are combined instead of replacing each other;
    // value bindings leave this off.
    options.conjoined = enableCondition;
    // The key "shadowBlur", for example, becomes
    // "selectedLayersController.selection.styleUnit2D.pictureSprayUnit.shadowBlur", followed from
    // the window.
    const QString keyPath = unitKeyPathFormat.arg(unitKey);
    // Everything is captured by value, since a page's maker runs after this function has returned,
    // and again at each later binding of that page.
    return addBinding(control, [control, property, window = m_window.data(), keyPath, options] {
        return new Binding(control, property, window, keyPath, options);
    });
}

// Binds "enabled" to this controller's own count and not to the layer: 0 pictures disables the
// control and 3 enable it, as long as its other conditions hold too.
Binding* GXParticlesBrowserController::bindHasPictures(QObject* control)
{
    if (!control)
        return nullptr;
    Binding::Options options;
    options.conjoined = true;
    return addBinding(control, [control, this, options] {
        return new Binding(control, "enabled", this, QStringLiteral("particlesCount"), options);
    });
}

Binding* GXParticlesBrowserController::addBinding(QObject* control, std::function<Binding*()> make)
{
    const int tag = settingsPageTagOf(control);
    // Three cases: the shadow blur slider lies on page 3, so its maker is stored under 3; the
    // shadow colour well lies there too but is bound at once; the cell size slider is on no
    // settings page and is bound at once as well.
    if (tag != NoSettingsTag && !qobject_cast<GXColorWell*>(control)) {
        m_pageBindingMakers[tag].append(std::move(make));
        return nullptr;
    }
    Binding* binding = make();
    m_bindings << binding;
    return binding;
}

// The control itself counts as the first step of the climb, and the first page met gives the tag.
// The answer depends on where the control is now, so it must be in its page before it is bound.
int GXParticlesBrowserController::settingsPageTagOf(QObject* control) const
{
    for (QObject* ancestor = control; ancestor; ancestor = ancestor->parent())
        for (auto page = m_settingsPages.cbegin(); page != m_settingsPages.cend(); ++page)
            if (page.value() == ancestor)
                return page.key();
    return NoSettingsTag;
}

void GXParticlesBrowserController::bindSettingsPage(int tag)
{
    // A page that is still bound keeps its bindings. This happens when it is reopened before the
    // queued unbinding has run, and unbinding then leaves it alone because the pop-over is
    // visible.
    if (tag == m_boundSettingsPageTag)
        return;
    // At most one settings page is bound at a time, so the former page's bindings go before the
    // new ones are made.
    unbindSettingsPage();
    // In the order of the binding table: where one control has several
    // enable conditions, the last one made shows them all.
    for (const std::function<Binding*()>& make : m_pageBindingMakers.value(tag))
        m_pageBindings << make();
    // Recorded even for a tag without makers, in which case the list of page bindings is simply
    // empty.
    m_boundSettingsPageTag = tag;
}

void GXParticlesBrowserController::unbindSettingsPage()
{
    // The guarded pointer is null for a binding already destroyed with its control, and deleting
    // null has no effect. The makers stay stored, so the page can be bound again; the lasting
    // bindings in m_bindings are not touched.
    for (const QPointer<Binding>& binding : std::as_const(m_pageBindings))
        delete binding.data();
    m_pageBindings.clear();
    m_boundSettingsPageTag = NoSettingsTag;
}

// Lasting bindings come first, then those of the bound page. Entries whose binding no longer
// exists are left out, so the pointers returned are valid at the time of the call.
QList<Binding*> GXParticlesBrowserController::bindings() const
{
    QList<Binding*> alive;
    for (const auto* list : {&m_bindings, &m_pageBindings})
        for (const QPointer<Binding>& binding : *list)
            if (binding)
                alive << binding.data();
    return alive;
}

// Must run after the controls and pages are built, because it finds them by name and by parent.
// Without a window there is nothing to bind to, and it returns.
void GXParticlesBrowserController::bindControls()
{
    if (!m_window)
        return;
    const auto named = [this](const char* name) -> QObject* { return control(QLatin1String(name)); };

    // One key in two forms: the field goes through a transformer and the stepper, stepping by
    // 1/360, takes the stored value.
    bindUnit(named("particlesShadowAzimuthField"), "value", QStringLiteral("shadowAzimuth"),
             QStringLiteral("GXUnitRadianValueTransformer"));
    bindUnit(named("particlesShadowAzimuthStepper"), "value", QStringLiteral("shadowAzimuth"));
    bindUnit(named("particlesAngleCircularSlider"), "value", QStringLiteral("angle"), QStringLiteral("DirectDegreeValueTransformer"));

    // The main table: each control shows its key and needs pictures.
    struct Row
    {
        const char* key;
        std::initializer_list<const char*> controls;
    };
    // Controls on the same key are bound to the key, not to each other, so a new value reaches the
    // slider, field and stepper alike. Only controls that need no transformer belong here, which
    // is why the angle dial is bound separately above.
    const Row rows[] = {
        {"numberOfPasses", {"particlesNumberOfPassesSlider", "particlesNumberOfPassesField", "particlesNumberOfPassesStepper"}},
        {"sizeFluctuation", {"particlesSizeFluctuationSlider"}},
        {"angleFluctuation", {"particlesAngleFluctuationSlider"}},
        {"cellSize", {"particlesCellSizeSlider"}},
        {"disposition", {"particlesDispositionSlider"}},
        {"brushToNormals", {"particlesBrushToNormalsCheckBox"}},
        {"angle", {"particlesAngleField", "particlesAngleStepper"}},
        {"useLights", {"particlesLightsCheckBox"}},
        {"lightAmount", {"particlesLightAmountSlider"}},
        {"lightGlosiness", {"particlesLightGlosinessSlider"}},
        {"useCustomDistrMap", {"particlesDistrMapCheckBox"}},
        {"useColorizeTexture", {"particlesColorizeCheckBox"}},
        {"lightAmbientColor", {"particlesAmbientColorWell"}},
        {"lightDiffuseColor", {"particlesDiffuseColorWell"}},
        {"lightSpecularColor", {"particlesSpecularColorWell"}},
        {"useShadow", {"particlesShadowCheckBox"}},
        {"shadowColor", {"particlesShadowColorWell"}},
        {"shadowBlur", {"particlesShadowBlurSlider", "particlesShadowBlurField", "particlesShadowBlurStepper"}},
        {"shadowOffset", {"particlesShadowOffsetField", "particlesShadowOffsetStepper"}},
    };
    for (const Row& row : rows)
        for (const char* name : row.controls) {
            // Two bindings for each name, one for the value and one for the enable condition. The
            // three controls of "numberOfPasses" thus give six bindings, made now; the three of
            // "shadowBlur" give six makers kept for the shadow page.
            bindUnit(named(name), "value", QLatin1String(row.key));
            bindHasPictures(named(name));
        }

    // Fields that show a slider's value, and the titles: they need pictures.
    struct Shown
    {
        const char* field;
        const char* key;
    };
    for (const Shown& shown : {Shown{"particlesCellSizeField", "cellSize"}, Shown{"particlesDispositionField", "disposition"},
                               Shown{"particlesSizeFluctuationField", "sizeFluctuation"},
                               Shown{"particlesAngleFluctuationField", "angleFluctuation"},
                               Shown{"particlesLightAmountField", "lightAmount"},
                               Shown{"particlesLightGlosinessField", "lightGlosiness"},
                               Shown{"particlesLightAngleField", "lightAngle"}}) {
        bindUnit(named(shown.field), "value", QLatin1String(shown.key));
        bindHasPictures(named(shown.field));
    }
    // Titles have no value to show and are only dimmed along with their controls.
    for (const char* title : {"particlesRandomizeTitle", "particlesNumberOfPassesTitle", "particlesAngleTitle",
                              "particlesCellSizeTitle", "particlesSizeFluctuationTitle", "particlesAngleFluctuationTitle"})
        bindHasPictures(named(title));
    bindUnit(named("particlesLightOffsetStereoSlider"), "value", QStringLiteral("lightPhase"));
    bindHasPictures(named("particlesLightOffsetStereoSlider"));
    bindHasPictures(named("particlesAngleCircularSlider"));
    bindHasPictures(m_removeButton);

    // A settings button needs pictures and its feature switched on.
    struct Feature
    {
        int tag;
        const char* key;
    };
    for (const Feature& feature : {Feature{LightsSettingsTag, "useLights"}, Feature{DistrMapSettingsTag, "useCustomDistrMap"},
                                   Feature{ColorizeSettingsTag, "useColorizeTexture"}, Feature{ShadowSettingsTag, "useShadow"}}) {
        // Both conditions are conjoined on the button's "enabled": with pictures present but the
        // feature off, or the feature on and no pictures, the button stays disabled.
        bindHasPictures(settingsButton(feature.tag));
        bindUnit(settingsButton(feature.tag), "enabled", QLatin1String(feature.key), QString(), true);
    }

    bindMapPages();

    bindUnit(named("particlesShadowStereoSlider"), "value", QStringLiteral("shadowPosition"));

    // These lines are drawn by the view itself and depend on no layer, so they are set once and
    // need no binding.
    if (auto* placement = qobject_cast<GXBackgroundView*>(named("particlesRandomPlacementView"))) {
        placement->setDrawTopLine(true);
        placement->setDrawBottomLine(true);
        placement->setSeparatorInset(10);
        placement->setSeparatorColorName(QStringLiteral("sharpBackgroundViewColor"));
    }
}

// The distribution-map and colorize pages. Where a control has several
// enable conditions, each is a conjoined binding and all must hold.
void GXParticlesBrowserController::bindMapPages()
{
    const auto named = [this](const QString& name) -> QObject* { return control(name); };
    const QString degrees = QStringLiteral("DirectDegreeValueTransformer");
    const QString cube = QStringLiteral("CubePowerValueTransformer");
    const QString notStretch = QStringLiteral("BooleanPref11ValueTransformer");
    const QString texture = QStringLiteral("BooleanPref2ValueTransformer");
    const QString heightMap = QStringLiteral("BooleanPref3ValueTransformer");
    // Rebuilds the names that particlesScaleGroup gave to the parts. The parts get the value
    // bindings, while the enable conditions go to the group as a whole.
    const auto groupMembers = [&named](const QString& group) {
        return QList<QObject*>{named(group + QStringLiteral("Slider")), named(group + QStringLiteral("Field")),
                               named(group + QStringLiteral("Stepper"))};
    };
    // The order X, Y, rotation is part of the contract: the loops below pair these fields by index
    // with lists of keys in the same order.
    const auto positionFields = [&named](const QString& group) {
        return QList<QObject*>{named(group + QStringLiteral("XField")), named(group + QStringLiteral("YField")),
                               named(group + QStringLiteral("RotationField"))};
    };
    // Kept apart from bindUnit because a well needs a placeholder for the case of no selection. It
    // still goes through addBinding and so waits for its page. It does not check for a missing
    // well or window: the wells must exist, and bindControls has already returned if there is no
    // window.
    const auto bindWell = [this](GXParticlesMapWell* well, const QString& key) {
        Binding::Options options;
        options.noSelectionPlaceholder = QString(QLatin1String(""));
        const QString keyPath = unitKeyPathFormat.arg(key);
        addBinding(well, [well, window = m_window.data(), keyPath, options] {
            return new Binding(well, "dataRef", window, keyPath, options);
        });
    };

    // The distribution map: its texture's controls, the type buttons, the height map.
    bindUnit(named(QStringLiteral("particlesDistrMapPositionStereoSlider")), "value", QStringLiteral("distrMapPhase"));
    // The pop-up is bound by tag and not by position, so "Stretch" is stored as 3 although it is
    // the second item.
    bindUnit(named(QStringLiteral("particlesDistrMapPlacementPopUp")), "selectedTag", QStringLiteral("distrMapPlacement"));
    bindUnit(named(QStringLiteral("particlesDistrMapAngleSlider")), "value", QStringLiteral("distrMapAngle"), degrees);
    // The type buttons share this key with the feature's check box. A value that matches neither
    // button, such as 0, turns both off, which setSelectedTag allows for.
    bindUnit(m_distrMapTypeButtons, "selectedTag", QStringLiteral("useCustomDistrMap"));
    bindWell(m_distrMapWell, QStringLiteral("distrMapDataRef"));
    for (QObject* member : groupMembers(QStringLiteral("particlesDistrMapScaleGroup")))
        bindUnit(member, "value", QStringLiteral("distrMapScale"), cube);
    // Paired by index with the fields: 0 is X, 1 is Y and 2 the rotation. The last shares
    // "distrMapAngle" with the dial, but without the dial's degree transformer.
    const QStringList distrPosition{QStringLiteral("distrMapPhaseX"), QStringLiteral("distrMapPhaseY"),
                                    QStringLiteral("distrMapAngle")};
    const QList<QObject*> distrFields = positionFields(QStringLiteral("particlesDistrMapPositionGroup"));
    for (int i = 0; i < distrFields.size(); ++i)
        bindUnit(distrFields.at(i), "value", distrPosition.at(i));
    bindUnit(named(QStringLiteral("particlesHeightMapStereoSlider")), "value", QStringLiteral("distrHeightMapPosition"));
    for (QObject* member : groupMembers(QStringLiteral("particlesHeightMapScaleGroup")))
        bindUnit(member, "value", QStringLiteral("heightMapScale"));

    // The conditions below test the spray's current type, each through a transformer that turns it
    // into yes or no, so choosing another type changes which half of the page can be used.
    const QString type = QStringLiteral("useCustomDistrMap");
    for (const char* name : {"particlesDistrMapPlacementTitle", "particlesDistrMapPlacementPopUp", "particlesDistrMapPositionTitle",
                             "particlesDistrMapPositionStereoSlider", "particlesDistrMapPositionGroup"})
        bindUnit(named(QLatin1String(name)), "enabled", type, texture, true);
    bindUnit(m_distrMapWell, "enabled", type, texture, true);
    QObject* distrAngle = named(QStringLiteral("particlesDistrMapAngleSlider"));
    // Two conditions on one dial: the type must pass both as it stands and through the texture
    // transformer. Being conjoined, neither replaces the other.
    bindUnit(distrAngle, "enabled", type, QString(), true);
    bindUnit(distrAngle, "enabled", type, texture, true);
    for (const char* name : {"particlesDistrMapScaleTitle", "particlesDistrMapScaleGroup"}) {
        // Scale needs the placement to allow it as well as the texture type. Only the title and
        // the group are bound; Qt disables a group's children along with it, so slider, field and
        // stepper need no conditions of their own.
        bindUnit(named(QLatin1String(name)), "enabled", QStringLiteral("distrMapPlacement"), notStretch, true);
        bindUnit(named(QLatin1String(name)), "enabled", type, texture, true);
    }
    for (const char* name : {"particlesHeightMapStereoSlider", "particlesHeightMapScaleTitle",
                             "particlesHeightMapPositionTitle", "particlesHeightMapScaleGroup"})
        bindUnit(named(QLatin1String(name)), "enabled", type, heightMap, true);

    // The colorize map.
    bindWell(m_colorizeMapWell, QStringLiteral("colorizeTextureDataRef"));
    bindUnit(named(QStringLiteral("particlesColorizeAngleSlider")), "value", QStringLiteral("colorizeTextureAngle"), degrees);
    bindUnit(named(QStringLiteral("particlesColorizePositionStereoSlider")), "value", QStringLiteral("colorizeTexturePhase"));
    bindUnit(named(QStringLiteral("particlesColorizePlacementPopUp")), "selectedTag", QStringLiteral("colorizeTexturePlacement"));
    // Amount and contrast are the two keys colorizeReset sets to 0. Since the sliders are bound to
    // them, the reset need not touch the sliders.
    bindUnit(named(QStringLiteral("particlesColorizeAmountSlider")), "value", QStringLiteral("colorizeTextureAmount"));
    bindUnit(named(QStringLiteral("particlesColorizeContrastSlider")), "value", QStringLiteral("colorizeTextureContrast"));
    bindUnit(named(QStringLiteral("particlesColorizePosterizeSlider")), "value", QStringLiteral("colorizeTexturePosterize"));
    for (QObject* member : groupMembers(QStringLiteral("particlesColorizeScaleGroup")))
        bindUnit(member, "value", QStringLiteral("colorizeTextureScale"), cube);
    // The same index pairing as for the distribution map: X, Y, then the angle, which the dial
    // edits too.
    const QStringList colorizePosition{QStringLiteral("colorizeTexturePhaseX"), QStringLiteral("colorizeTexturePhaseY"),
                                       QStringLiteral("colorizeTextureAngle")};
    const QList<QObject*> colorizeFields = positionFields(QStringLiteral("particlesColorizePositionGroup"));
    for (int i = 0; i < colorizeFields.size(); ++i)
        bindUnit(colorizeFields.at(i), "value", colorizePosition.at(i));
    // Here the placement alone decides; the colorize page has no type to test as well.
    for (const char* name : {"particlesColorizeScaleTitle", "particlesColorizeScaleGroup"})
        bindUnit(named(QLatin1String(name)), "enabled", QStringLiteral("colorizeTexturePlacement"), notStretch, true);
    // On this page only the dial is also tied to the feature's switch.
    bindUnit(named(QStringLiteral("particlesColorizeAngleSlider")), "enabled", QStringLiteral("useColorizeTexture"), QString(),
             true);
}

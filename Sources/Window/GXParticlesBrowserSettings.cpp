// The spray page's settings: the feature check boxes with their settings
// buttons, the lights and shadow pages of the settings pop-over, and the
// bindings of every control to the selected layers' spray.

#include "Sources/Window/GXParticlesBrowserController.h"

#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/GXWindowController.h"
#include "Platform/Foundation/Binding.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <numbers>

namespace {

// Hides of the settings pop-over reach the controller as "did close".
class ParticlesSettingsCloseFilter : public QObject
{
public:
    // The callback is moved in and kept for the filter's whole life, so whatever it captures has
    // to outlive the watched widget's last hide.
    ParticlesSettingsCloseFilter(QObject* parent, std::function<void()> closed)
        : QObject(parent), m_closed(std::move(closed))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reacts to each hide, whether the controller called hide() or Qt closed the pop-up after
        // a click elsewhere. An empty callback is skipped, since calling an empty std::function
        // throws.
        if (event->type() == QEvent::Hide && m_closed)
            m_closed();
        // The base class returns false, so the event is only observed and the widget still handles
        // its own hide.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_closed;
};

// Builds a slider whose object name is the key by which control() and bindControls() find it
// later. A changed name has to change in the binding tables too, because a failed lookup there is
// silent.
GXSlider* particlesSlider(QWidget* parent, const char* name, double min, double max)
{
    auto* slider = new GXSlider(parent);
    slider->setObjectName(QLatin1String(name));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    return slider;
}

GXTextField* particlesField(QWidget* parent, const char* name)
{
    auto* field = new GXTextField(parent);
    field->setObjectName(QLatin1String(name));
    field->setNumeric(true);
    field->setMaximumWidth(60);
    return field;
}

// Where a slider or field shares a key with a stepper, the stepper carries its own limits. Keep
// both ranges alike, as with the passes (1 to 10) and the shadow blur (0 to 50), or the two
// controls will accept different values.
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

// The title passed in is the lookup key for the localized text, so changing it also changes which
// translation is found.
QLabel* particlesTitle(QWidget* parent, const char* name, const char* title)
{
    auto* label = new QLabel(StringAdditions::localizedString(QLatin1String(title)), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// ---- Building -------------------------------------------------------------------------

void GXParticlesBrowserController::buildSettingsControls(QWidget* page)
{
    // The grid gets no parent here. It is handed to the page's layout at the end, which then owns
    // it.
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts the title in column 0 and the controls from column 1 on, then moves to the next row.
    // The row counter is captured by reference, so the check boxes added after these calls
    // continue below them. With a slider, a field and a stepper, as for the passes, the row
    // reaches column 3.
    const auto addRow = [&grid, &row](QWidget* title, std::initializer_list<QWidget*> controls) {
        grid->addWidget(title, row, 0);
        int column = 1;
        for (QWidget* control : controls)
            grid->addWidget(control, row, column++);
        ++row;
    };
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
    addRow(particlesTitle(page, "particlesAngleTitle", "Angle"),
           {particlesField(page, "particlesAngleField"), particlesStepper(page, "particlesAngleStepper", -360, 360, 1)});
    auto* brush = new GXCheckBox(page);
    brush->setObjectName(QStringLiteral("particlesBrushToNormalsCheckBox"));
    brush->setText(StringAdditions::localizedString(QStringLiteral("Follow Shape")));
    // Spans columns 0 to 2, the width of a title, slider and field row, and takes the next row.
    grid->addWidget(brush, row++, 0, 1, 3);

    // A feature check box beside the button of its settings page.
    struct Feature
    {
        int tag;
        const char* name;
        const char* title;
    };
    // The tag ties a feature's check box, button and pop-over page together. The name goes into
    // the object names, so "DistrMap" gives "particlesDistrMapCheckBox" and
    // "particlesDistrMapSettingsButton".
    for (const Feature& feature : {Feature{LightsSettingsTag, "Lights", "Lights"},
                                   Feature{DistrMapSettingsTag, "DistrMap", "Distribution Map"},
                                   Feature{ShadowSettingsTag, "Shadow", "Shadow"},
                                   Feature{ColorizeSettingsTag, "Colorize", "Colorize"}}) {
        auto* check = new GXCheckBox(page);
        check->setObjectName(QStringLiteral("particles%1CheckBox").arg(QLatin1String(feature.name)));
        check->setText(StringAdditions::localizedString(QLatin1String(feature.title)));
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("particles%1SettingsButton").arg(QLatin1String(feature.name)));
        button->setText(QStringLiteral("⚙"));
        button->setToolTip(StringAdditions::localizedString(QStringLiteral("Settings")));
        // Copied out because the lambdas run long after the loop, when the list that the feature
        // reference points into is gone.
        const int tag = feature.tag;
        connect(button, &QToolButton::clicked, this, [this, tag, button] { toggleSettingsButton(tag, button); });
        connect(check, &GXCheckBox::valueChanged, this, [this, tag](bool on) { toggleSettingsCheckBox(tag, on); });
        // Kept by tag so that the accessors and bindControls() reach the pair without building
        // object names.
        m_settingsCheckBoxes.insert(tag, check);
        m_settingsButtons.insert(tag, button);
        grid->addWidget(check, row, 0, 1, 2);
        grid->addWidget(button, row++, 2);
    }
    // The page must already have a QVBoxLayout when it comes in. The cast gives null for any other
    // layout or for none, and the result is used directly.
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(grid);

    // A window of its own without a parent, so it is not part of the view's widget tree. This is
    // why control() has to search the settings pages separately.
    m_settingsPopover = new QWidget(nullptr, Qt::Popup);
    m_settingsPopover->setObjectName(QStringLiteral("particlesSettingsPopover"));
    m_settingsStack = new QStackedLayout(m_settingsPopover);
    // Stands for "no content": it is the current page while the pop-over is closed, and also the
    // fallback for a tag that has no page.
    m_emptySettingsPage = new QWidget(m_settingsPopover);
    m_settingsStack->addWidget(m_emptySettingsPage);
    // Only the lights and the shadow get a page here. The distribution map and colorize buttons
    // use tags without an entry, so they lead to the empty page.
    m_settingsPages.insert(LightsSettingsTag, buildLightsPage());
    m_settingsPages.insert(ShadowSettingsTag, buildShadowPage());
    // The pages are built without a parent, and adding them to the stack makes them children of
    // the pop-over.
    for (QWidget* settings : std::as_const(m_settingsPages))
        m_settingsStack->addWidget(settings);
    m_settingsStack->setCurrentWidget(m_emptySettingsPage);
    // Installed after the stack and its pages exist, since popoverDidClose() uses them. The filter
    // is a child of the pop-over and is deleted with it.
    m_settingsPopover->installEventFilter(new ParticlesSettingsCloseFilter(m_settingsPopover, [this] { popoverDidClose(); }));
}

// Builds the page without a parent or any binding. bindControls() later finds its controls by
// object name through control(), so the page must be in m_settingsPages by then.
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
    // Lays a slider and its field side by side in one form row. The stretch of 1 gives spare width
    // to the slider, while the field is held to its maximum of 60 pixels.
    const auto sliderRow = [page, form](const char* title, QWidget* slider, QWidget* field) {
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
    offset->setMaxRadius(std::numbers::pi / 2);
    offset->setMinimumSize(80, 80);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Light")), offset);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Angle")), particlesField(page, "particlesLightAngleField"));
    page->adjustSize();
    return page;
}

// Built like the lights page: no parent until it joins the stack, and its controls are connected
// to the spray only by name.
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
    // Runs over the raw 0 to 1 value in steps of 1/360, so 90 steps move it by 0.25. The field
    // beside it shows the same key through a value transformer.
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

// Searches the view first and then each settings page, because the pop-over's pages lie outside
// the view's tree. findChild() looks at descendants only, so a settings page itself is not found
// by its own name; settingsPage() returns it by tag. Gives null when nothing matches.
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

// Null for a tag without a page of its own, such as the distribution map's. toggleSettingsButton()
// shows the empty page in that case.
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

// Reports the empty page as null, so callers can tell "nothing shown" from a real page without
// knowing the placeholder.
QWidget* GXParticlesBrowserController::settingsContentPage() const
{
    QWidget* current = m_settingsStack ? m_settingsStack->currentWidget() : nullptr;
    return current == m_emptySettingsPage ? nullptr : current;
}

// ---- The settings pop-over --------------------------------------------------------------

void GXParticlesBrowserController::toggleSettingsButton(int tag, QWidget* sender)
{
    // Both tests are needed. popoverDidClose() leaves the tag as it was, so after a click
    // elsewhere closed the pop-over the tag still names the old page, and only the visibility
    // shows that the next press should open it again.
    if (tag == m_visibleSettingsViewTag && m_settingsPopover->isVisible()) {
        // Hiding sends the hide event, so popoverDidClose() has already put the empty page back
        // when the tag is cleared.
        m_settingsPopover->hide();
        m_visibleSettingsViewTag = NoSettingsTag;
        return;
    }
    // An unknown tag shows the pop-over without content.
    QWidget* content = m_settingsPages.value(tag, m_emptySettingsPage);
    m_settingsStack->setCurrentWidget(content);
    content->setAutoFillBackground(true);
    // The empty page has no layout and so an invalid size hint of -1 by -1, which this raises to
    // 40 by 40. A larger page keeps its own hint.
    m_settingsPopover->resize(content->sizeHint().expandedTo(QSize(40, 40)));
    // Opens at the top right corner of the pressed button, in screen coordinates. Without a sender
    // it opens at the screen's origin.
    const QPoint at = sender ? sender->mapToGlobal(QPoint(sender->width(), 0)) : QPoint();
    m_settingsPopover->move(at);
    m_settingsPopover->show();
    m_visibleSettingsViewTag = tag;
}

// Switching a feature off closes the pop-over only if it shows that feature's page. Switching it
// on does nothing here, and the page of another feature stays open.
void GXParticlesBrowserController::toggleSettingsCheckBox(int tag, bool on)
{
    if (!on && m_settingsPopover->isVisible() && m_visibleSettingsViewTag == tag)
        m_settingsPopover->hide();
}

// Called by the close filter on each hide. It resets only the page, so m_visibleSettingsViewTag
// may still name the last feature and has to be read together with the pop-over's visibility.
void GXParticlesBrowserController::popoverDidClose()
{
    if (m_settingsStack)
        m_settingsStack->setCurrentWidget(m_emptySettingsPage);
}

// ---- Bindings ----------------------------------------------------------------------------

Binding* GXParticlesBrowserController::bindUnit(QObject* control, const QByteArray& property, const QString& unitKey,
                                                const QString& transformer, bool enableCondition)
{
    // A missing control or window gives null instead of a binding. bindControls() relies on this
    // and passes on its lookups unchecked, so a misspelled name leaves a control unbound without
    // any message.
    if (!control || !m_window)
        return nullptr;
    Binding::Options options;
    options.valueTransformerName = transformer;
    options.conjoined = enableCondition;
    // The window is the observed object, and the key is put into the shared path format that leads
    // to the selected layers' spray.
    auto* binding = new Binding(control, property, m_window, unitKeyPathFormat.arg(unitKey), options);
    m_bindings << binding;
    return binding;
}

// Makes the control's enabled state depend on the controller's own particlesCount rather than on
// the window. The binding is conjoined so that it can share "enabled" with another condition, as
// the settings buttons do.
Binding* GXParticlesBrowserController::bindHasPictures(QObject* control)
{
    if (!control)
        return nullptr;
    Binding::Options options;
    options.conjoined = true;
    auto* binding = new Binding(control, "enabled", this, QStringLiteral("particlesCount"), options);
    m_bindings << binding;
    return binding;
}

// The list holds guarded pointers, which turn null when a binding is deleted elsewhere. Those
// entries are left out here but stay in the list.
QList<Binding*> GXParticlesBrowserController::bindings() const
{
    QList<Binding*> alive;
    for (const QPointer<Binding>& binding : m_bindings)
        if (binding)
            alive << binding.data();
    return alive;
}

// Runs after the controls are built, since it finds them by object name. Each call adds its
// bindings to m_bindings and removes none, so a second call would bind every control twice.
void GXParticlesBrowserController::bindControls()
{
    if (!m_window)
        return;
    // Returns a plain QObject pointer, null when no control has the name. Both bind helpers accept
    // that null.
    const auto named = [this](const char* name) -> QObject* { return control(QLatin1String(name)); };

    // Field and stepper share one key, but only the field goes through the transformer. The
    // stepper works on the stored value, matching its range of 0 to 1.
    bindUnit(named("particlesShadowAzimuthField"), "value", QStringLiteral("shadowAzimuth"),
             QStringLiteral("GXUnitRadianValueTransformer"));
    bindUnit(named("particlesShadowAzimuthStepper"), "value", QStringLiteral("shadowAzimuth"));

    // The main table: each control shows its key and needs pictures.
    struct Row
    {
        const char* key;
        std::initializer_list<const char*> controls;
    };
    // The lists inside the rows do not own their names. Their arrays live as long as this local
    // table, which covers the loop below.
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
    // Each name gets two bindings, one for its value and one for its enabled state. The passes row
    // with its three controls therefore makes six.
    for (const Row& row : rows)
        for (const char* name : row.controls) {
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
    // Titles have no value to show, so they get only the enabled condition and grey out along with
    // their controls.
    for (const char* title : {"particlesRandomizeTitle", "particlesNumberOfPassesTitle", "particlesAngleTitle",
                              "particlesCellSizeTitle", "particlesSizeFluctuationTitle", "particlesAngleFluctuationTitle"})
        bindHasPictures(named(title));
    bindUnit(named("particlesLightOffsetStereoSlider"), "value", QStringLiteral("lightPhase"));
    bindHasPictures(named("particlesLightOffsetStereoSlider"));
    bindHasPictures(m_removeButton);

    // A settings button needs pictures and its feature switched on.
    struct Feature
    {
        int tag;
        const char* key;
    };
    for (const Feature& feature : {Feature{LightsSettingsTag, "useLights"}, Feature{DistrMapSettingsTag, "useCustomDistrMap"},
                                   Feature{ColorizeSettingsTag, "useColorizeTexture"}, Feature{ShadowSettingsTag, "useShadow"}}) {
        // Two conjoined bindings meet on the same "enabled" property: the count of pictures from
        // this controller and the feature's switch from the window. Without the conjoined flag on
        // both, they would be rival values for one property rather than conditions that must hold
        // together.
        bindHasPictures(settingsButton(feature.tag));
        bindUnit(settingsButton(feature.tag), "enabled", QLatin1String(feature.key), QString(), true);
    }

    // The map wells show the references of the selected layers' spray.
    for (const auto& [well, key] : {std::pair<GXParticlesMapWell*, QString>{m_distrMapWell, QStringLiteral("distrMapDataRef")},
                                    std::pair<GXParticlesMapWell*, QString>{m_colorizeMapWell, QStringLiteral("colorizeTextureDataRef")}}) {
        // Built directly instead of through bindUnit(), which has no way to pass a placeholder for
        // an empty selection. It still joins m_bindings so that bindings() reports it.
        Binding::Options options;
        options.noSelectionPlaceholder = QString(QLatin1String(""));
        m_bindings << new Binding(well, "dataRef", m_window, unitKeyPathFormat.arg(key), options);
    }

    bindUnit(named("particlesShadowStereoSlider"), "value", QStringLiteral("shadowPosition"));
}

/*
 * Builds the lighting controls and carries edits between them and the selected layers. A selection
 * change loads the locator and the controls from the layer; a click, colour choice or locator
 * change goes the other way, through the locator's dictionary into applyChange, which writes to
 * the document. The locator thus holds the working copy, and button edits are put into its
 * selected light before the dictionary is read back. m_applying marks the stretches where code
 * itself fills the locator, so that its change signal does not start another write. The view must
 * be built before the controls can load anything.
 */
#include "Sources/Window/StyleInspector/GX3LightingUnitController.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcLightingPane, "glyphex.window.lighting")

GX3LightingUnitController::GX3LightingUnitController(GXWindowController* windowController, QObject* parent)
    : QObject(parent), m_windowController(windowController)
{
}

GX3LightingUnitController::~GX3LightingUnitController()
{
    // The observer added in view() captures this, so it has to be gone before the object is.
    NotificationCenter::defaultCenter().removeObservers(this);
}

QWidget* GX3LightingUnitController::view(QWidget* parent)
{
    // Later calls return the same widget and ignore their parent argument.
    if (m_view)
        return m_view;
    m_view = new QWidget(parent);
    m_view->setObjectName(QStringLiteral("lightingPane"));
    auto* layout = new QHBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_locator = new GXSphericalLocatorControl(m_view);
    m_locator->setObjectName(QStringLiteral("lightPositionControl"));
    for (const char* name : {"Spot1", "Spot2", "Spot3", "Spot4"})
        m_locator->addLocatorItem(GXSphericalLocatorItem::locatorItemWithName(QLatin1String(name)));
    layout->addWidget(m_locator);
    auto* controls = new QVBoxLayout;
    m_stateButton = new GXCheckBox(m_view);
    m_stateButton->setTitle(StringAdditions::localizedString(QStringLiteral("Light")));
    m_shadowButton = new GXCheckBox(m_view);
    m_shadowButton->setTitle(StringAdditions::localizedString(QStringLiteral("Shadow")));
    m_colorWell = new GXColorWell(m_view);
    controls->addWidget(m_stateButton);
    controls->addWidget(m_shadowButton);
    controls->addWidget(m_colorWell);
    controls->addStretch(1);
    layout->addLayout(controls);
    // Nothing can be edited until updateControls finds a selected light.
    for (QWidget* control : {static_cast<QWidget*>(m_stateButton), static_cast<QWidget*>(m_shadowButton),
                             static_cast<QWidget*>(m_colorWell)})
        control->setEnabled(false);

    // Changes that arrive while m_applying is set come from loading the locator, and writing them
    // back would turn a mere display update into an undo step.
    connect(m_locator, &GXSphericalLocatorControl::didChangeValue, this,
            [this](GXSphericalLocatorControl* locator) {
                if (!m_applying)
                    sphericalLocatorControlDidChangeValue(locator);
            });
    // clicked is not emitted by setChecked, so updateControls can set both boxes without
    // triggering these actions.
    connect(m_stateButton, &QAbstractButton::clicked, this, &GX3LightingUnitController::lightStateButtonAction);
    connect(m_shadowButton, &QAbstractButton::clicked, this, &GX3LightingUnitController::castShadowButtonAction);
    connect(m_colorWell, &GXColorWell::action, this, &GX3LightingUnitController::lightColorWellAction);
    if (m_windowController && m_windowController->editView())
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("GXSelectionDidChange"),
                                                        m_windowController->editView(), this,
                                                        [this](const Notification&) { updateControls(); });
    return m_view;
}

QList<GX3Layer*> GX3LightingUnitController::selectedLayers() const
{
    // With no window controller or canvas the list is empty, which callers treat as nothing
    // selected.
    GXView* canvas = m_windowController ? m_windowController->editView() : nullptr;
    return canvas ? canvas->selectedLayers() : QList<GX3Layer*>();
}

void GX3LightingUnitController::updateControls()
{
    const QList<GX3Layer*> layers = selectedLayers();
    // The size test comes before first(), which must not be called on an empty list.
    if (!m_locator || layers.size() != 1 || !layers.first()->is3D())
        return;
    GX3LightingUnit3D* unit = layers.first()->styleUnit3D()->materialUnit()->lightingUnit();
    if (!unit)
        return;
    m_applying = true;
    // The locator reads the whole dictionary ({"Spotlights": {name: light}}).
    m_locator->setDictionary(unit->lightDictionary());
    m_locator->setAngleShift(unit->nodeAngle());
    m_applying = false;
    // Read after setDictionary, so the controls show the light as just loaded.
    const GXSphericalLocatorControl::Item light = m_locator->selectedLocatorItem();
    m_stateButton->setEnabled(bool(light));
    m_shadowButton->setEnabled(bool(light));
    m_colorWell->setEnabled(bool(light));
    // Without a selected light the boxes are cleared, while the disabled colour well keeps its
    // last colour.
    if (!light) {
        m_stateButton->setChecked(false);
        m_shadowButton->setChecked(false);
        return;
    }
    m_stateButton->setChecked(light->objectForKey(QStringLiteral("state")).toBool());
    m_shadowButton->setChecked(light->objectForKey(QStringLiteral("Shadow")).toBool());
    const QVariant color = light->objectForKey(QStringLiteral("DiffuseColor"));
    // A light with no stored colour leaves the well unchanged.
    if (color.isValid())
        m_colorWell->setColor(ColorAdditions::colorWithArchive(color, "A light's colour"));
}

// Changes one entry of the light in place, then takes the same route as a locator edit. This
// relies on the item being the one the locator reads when it returns its dictionary.
void GX3LightingUnitController::writeSelectedLight(const QString& key, const QVariant& value)
{
    const GXSphericalLocatorControl::Item light = m_locator ? m_locator->selectedLocatorItem() : nullptr;
    if (!light)
        return;
    light->setObjectForKey(value, key);
    // A direct call, so it does not pass through the m_applying test in the signal's handler.
    sphericalLocatorControlDidChangeValue(m_locator);
}

void GX3LightingUnitController::lightStateButtonAction()
{
    writeSelectedLight(QStringLiteral("state"), m_stateButton->isChecked());
}

void GX3LightingUnitController::castShadowButtonAction()
{
    writeSelectedLight(QStringLiteral("Shadow"), m_shadowButton->isChecked());
}

void GX3LightingUnitController::lightColorWellAction()
{
    // The colour is stored in archived form, which updateControls decodes with colorWithArchive.
    writeSelectedLight(QStringLiteral("DiffuseColor"), ColorAdditions::archiveWithColor(m_colorWell->color()));
}

void GX3LightingUnitController::sphericalLocatorControlDidChangeValue(GXSphericalLocatorControl* locator)
{
    if (!locator)
        return;
    // The locator hands back the whole dictionary, its lights under "Spotlights".
    undoChangeLightValues(locator->dictionary());
    // Brings the controls in line with the document after the write. With several layers selected
    // this returns early and they stay as they are.
    updateControls();
}

void GX3LightingUnitController::undoChangeLightValues(const QVariantMap& lightDictionary)
{
    // A null angle means that the layers keep their own node angles.
    applyChange(lightDictionary, nullptr);
}

void GX3LightingUnitController::undoChangeLightValues(const QVariantMap& lightDictionary, double angleShift)
{
    applyChange(lightDictionary, &angleShift);
}

void GX3LightingUnitController::applyChange(const QVariantMap& lightDictionary, const double* angleShift)
{
    GX3Document* document = m_windowController ? m_windowController->document() : nullptr;
    const QList<GX3Layer*> layers = selectedLayers();
    // Leaves before the undo group is opened, so the begin and end calls below stay paired.
    if (!document || layers.isEmpty())
        return;
    auto* undo = document->undoManager();
    // Gathers the writes for the selected layers into one group, so a single undo reverses them
    // together.
    undo->beginUndoGrouping();
    // Each layer's own former lights go back on undo: the document registers
    // the inverse of each layer's write.
    for (GX3Layer* layer : layers) {
        // A mixed selection is allowed: flat layers are passed over and the 3D ones still change.
        if (!layer->is3D())
            continue;
        // The locator hands back its lights only: the other entries of each
        // layer's dictionary stay.
        QVariantMap lights = layer->styleUnit3D()->materialUnit()->lightingUnit()->lightDictionary();
        // Merges at the top level only. Stored {"Spotlights": old, "K": 1} with an incoming
        // {"Spotlights": new} becomes {"Spotlights": new, "K": 1}; the spotlights are replaced as
        // a whole, not light by light.
        for (auto it = lightDictionary.cbegin(); it != lightDictionary.cend(); ++it)
            lights.insert(it.key(), it.value());
        document->setValueWithKeyPathForLayer(lights, QStringLiteral("styleUnit3D.materialUnit.lightingUnit.lightDictionary"),
                                              layer);
        if (angleShift)
            document->setValueWithKeyPathForLayer(float(*angleShift),
                                                  QStringLiteral("styleUnit3D.materialUnit.lightingUnit.nodeAngle"), layer);
    }
    // Reloading the locator under the flag keeps its change signal from leading back into this
    // method.
    m_applying = true;
    if (m_locator) {
        m_locator->setDictionary(lightDictionary);
        if (angleShift)
            m_locator->setAngleShift(*angleShift);
    }
    m_applying = false;
    redrawSelectedLayers();
    // The name is set while the group is still open, so it belongs to this change.
    undo->setActionName(QStringLiteral("Change Light"));
    undo->endUndoGrouping();
    document->validateView();
}

void GX3LightingUnitController::redrawSelectedLayers()
{
    for (GX3Layer* layer : selectedLayers()) {
        // The try sits inside the loop, so an exception costs one layer its invalidation and the
        // loop goes on. It also keeps the exception from leaving applyChange with its undo group
        // open.
        try {
            if (layer->is3D())
                layer->styleUnit3D()->materialUnit()->lightingUnit()->setCacheInvalidate();
        } catch (const std::exception& error) {
            qCWarning(lcLightingPane) << "A layer's lighting could not be invalidated:" << error.what();
        } catch (...) {
            // Catches thrown values not derived from std::exception, which carry no message to
            // log.
            qCWarning(lcLightingPane) << "A layer's lighting could not be invalidated";
        }
    }
}

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class GX3Layer;
class GXCheckBox;
class GXColorWell;
class GXSphericalLocatorControl;
class GXWindowController;
class QWidget;

// The lighting pane of the 3D material: the spotlights of the selected 3D
// layers on a spherical locator, and the switch, shadow and colour of the
// light chosen on it. Every change writes the whole light dictionary to each
// selected layer as one undo step "Change Light"; undoing it gives each
// layer its own former lights. Main thread only.
class GX3LightingUnitController : public QObject
{
    Q_OBJECT

public:
    static inline const QString lightDictionaryKeyPath =
        QStringLiteral("selectedLayersController.selection.styleUnit3D.materialUnit.lightingUnit.lightDictionary");
    static inline const QString nodeAngleKeyPath =
        QStringLiteral("selectedLayersController.selection.styleUnit3D.materialUnit.lightingUnit.nodeAngle");

    explicit GX3LightingUnitController(GXWindowController* windowController, QObject* parent = nullptr);
    ~GX3LightingUnitController() override;

    // The pane's view (made on first use, owned by the caller's layout).
    QWidget* view(QWidget* parent);

    GXSphericalLocatorControl* lightPositionControl() const { return m_locator; }
    GXCheckBox* lightStateButton() const { return m_stateButton; }
    GXCheckBox* castShadowButton() const { return m_shadowButton; }
    GXColorWell* lightColorWell() const { return m_colorWell; }

    // Loads the controls from the one selected 3D layer; with none, several
    // or a 2D layer the controls keep what they show.
    void updateControls();

    // The controls' actions: they write into the selected light, then apply.
    void lightStateButtonAction();
    void castShadowButtonAction();
    void lightColorWellAction();
    // The locator's callback after the user moved or changed a light.
    void sphericalLocatorControlDidChangeValue(GXSphericalLocatorControl* locator);
    // The undoable change of every selected layer's lights (and rig angle).
    void undoChangeLightValues(const QVariantMap& lightDictionary);
    void undoChangeLightValues(const QVariantMap& lightDictionary, double angleShift);
    // Invalidates the lighting of every selected layer; a failure is
    // logged and the next layer is still invalidated.
    void redrawSelectedLayers();

private:
    QList<GX3Layer*> selectedLayers() const;
    void applyChange(const QVariantMap& lightDictionary, const double* angleShift);
    void writeSelectedLight(const QString& key, const QVariant& value);

    QPointer<GXWindowController> m_windowController;
    QPointer<QWidget> m_view;
    GXSphericalLocatorControl* m_locator = nullptr;
    GXCheckBox* m_stateButton = nullptr;
    GXCheckBox* m_shadowButton = nullptr;
    GXColorWell* m_colorWell = nullptr;
    bool m_applying = false;
};

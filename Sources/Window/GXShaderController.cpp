#include "Sources/Window/GXShaderController.h"

#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3ShaderUnit.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/GXStyleController.h"

#include <QLabel>
#include <QVBoxLayout>

GXShaderController::GXShaderController(GXStyleController* styleController)
    : QObject(styleController), m_styleController(styleController)
{
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("shadingView"));
    auto* layout = new QVBoxLayout(m_view);
    layout->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Depth")), m_view));
    m_depthSlider = new GXSlider(m_view);
    m_depthSlider->setMinValue(kMinimumDepth);
    m_depthSlider->setMaxValue(kMaximumDepth);
    layout->addWidget(m_depthSlider);
    connect(m_depthSlider, &GXSlider::action, this, &GXShaderController::depthControls);
}

GXShaderController::~GXShaderController()
{
    // The page may already have gone with the inspector's pane.
    delete m_view;
}

void GXShaderController::updateControls(bool force)
{
    Q_UNUSED(force);
    GX3Layer* layer = m_styleController->currentLayer();
    const bool shown = layer && layer->styleUnit2D();
    m_depthSlider->setEnabled(shown);
    if (!shown)
        return;
    const QSignalBlocker blocker(m_depthSlider);
    m_depthSlider->setDoubleValue(layer->styleUnit2D()->shaderUnit()->depth());
}

void GXShaderController::depthControls()
{
    GX3Document* document = m_styleController->document();
    const QList<GX3Layer*> layers = m_styleController->selectedLayers();
    if (!document || layers.isEmpty())
        return;
    document->prepareValidateViewAndControlsWithUndo();
    document->setValueWithKeyPathForLayersArray(m_depthSlider->doubleValue(),
                                                QStringLiteral("styleUnit2D.shaderUnit.depth"), layers);
    document->setValueWithKeyPathForLayersArray(GX3StyleUnit2D::FillShading, QStringLiteral("styleUnit2D.fillType"),
                                                layers);
    document->validateViewAndControlsWithUndo();
    document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_FILL_TYPE")));
}

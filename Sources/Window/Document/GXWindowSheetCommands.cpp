// The document window's sheets: the document size sheet (from the toolbar's
// "Document Size" and File > Document Setup...) and the shape editor, which
// redraws the outline of the selected layer and fits the layer to it with
// its area kept.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcWindowSheets, "glyphex.window.sheets")

namespace {

// The outline the shape editor starts from, at the layer's size: the union
// of the content's outlines for a 3D layer and for a 2D layer whose envelope
// divides paths, the data provider's outline for any other 2D layer.
// Nothing when there is no outline to give; `usable` false when the layer
// cannot be edited at all (a 2D layer without a data provider).
std::optional<BezierPath> outlineForEditing(GX3Layer& layer, bool& usable)
{
    usable = true;
    const QSizeF size = layer.size();
    if (!layer.is3D()) {
        GX3DataProvider2D* provider = layer.dataProvider2D();
        if (!provider) {
            usable = false;
            return std::nullopt;
        }
        const GX3TransformUnit2D* unit = layer.transformUnit2D();
        if (!unit || !unit->mustDividePath())
            return provider->bezierPathForSize(size);
    }
    GX3DataSource* source = layer.dataSource();
    if (!source)
        return std::nullopt;
    const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArrayForSize(size);
    return outlines ? outlines->unionPath() : std::nullopt;
}

} // namespace

bool GXWindowController::validateWindowSheetCommand(const QByteArray& action, GXCommandState& state)
{
    if (action == "documentSetup:" || action == "documentSizeButton:") {
        state.enabled = document() != nullptr;
        return true;
    }
    if (action == "editIcons:") {
        state.enabled = document() && editView()->selectedLayer();
        return true;
    }
    return false;
}

bool GXWindowController::performWindowSheetCommand(const QByteArray& action, QObject* sender)
{
    if (action == "documentSetup:")
        documentSetup(sender);
    else if (action == "documentSizeButton:")
        documentSizeButton(sender);
    else if (action == "editIcons:")
        editIcons(sender);
    else
        return false;
    return true;
}

QToolButton* GXWindowController::makeDocumentSizeButton(QWidget* toolbar)
{
    m_documentSizeButton = new QToolButton(toolbar);
    m_documentSizeButton->setObjectName(QStringLiteral("documentSizeButton"));
    m_documentSizeButton->setText(tr("Size"));
    m_documentSizeButton->setToolTip(tr("Document Size"));
    m_documentSizeButton->setAutoRaise(true);
    connect(m_documentSizeButton, &QToolButton::clicked, this, [this] { documentSizeButton(m_documentSizeButton); });
    return m_documentSizeButton;
}

// ---- The document size sheet ------------------------------------------------------------

void GXWindowController::documentSizeButton(QObject* sender)
{
    closeRecording(sender);
    documentSetup(sender);
}

void GXWindowController::documentSetup(QObject* sender)
{
    Q_UNUSED(sender);
    if (!document())
        return;
    if (!m_documentSetupController)
        m_documentSetupController = new GXDocumentSetupController(document(), this);
    // The sheet reports its own failure to load; the window then shows nothing.
    m_documentSetupController->showSheetForDocument(
        document(), this, [this](GXDocumentSetupController& sheet, int returnCode) {
            documentSetupSheetDidEnd(sheet, returnCode);
        });
}

void GXWindowController::documentSetupSheetDidEnd(GXDocumentSetupController& sheet, int returnCode)
{
    GX3Document* doc = document();
    if (returnCode != 1 || !doc)
        return;
    ::documentSetupSheetDidEnd(*doc, sheet, returnCode);
    // New layers land in the middle of the page as it is now.
    const QSizeF size = doc->size();
    editView()->setLayerInsertPoint(QPointF(size.width() / 2, size.height() / 2));
}

// ---- The shape editor ------------------------------------------------------------------

void GXWindowController::editIcons(QObject* sender)
{
    GX3Layer* layer = editView()->selectedLayer();
    const GX3DataSource* source = layer ? layer->dataSource() : nullptr;
    if (!source)
        return;
    if (source->allowTranformation()) {
        showEditIcons();
        return;
    }
    // A pen path is edited in place by the pen tool.
    editView()->penToolMove(sender);
}

void GXWindowController::showEditIcons()
{
    GX3Document* doc = document();
    GX3Layer* layer = editView()->selectedLayer();
    if (!doc || !layer)
        return;
    bool usable = true;
    std::optional<BezierPath> outline = outlineForEditing(*layer, usable);
    if (!usable)
        return;
    if (outline && outline->isEmpty())
        outline.reset();
    if (!m_editIconsController) {
        qCWarning(lcWindowSheets) << "No shape editor to open";
        return;
    }
    m_editIconsController->prepareWithBezierPath(outline, doc->units());
    m_editIconsController->beginSheetForWindow(this, [window = QPointer<GXWindowController>(this)](int returnCode) {
        if (window)
            window->shapeEditorDidEnd(returnCode);
    });
}

void GXWindowController::shapeEditorDidEnd(int returnCode)
{
    GX3Document* doc = document();
    GX3Layer* layer = editView()->selectedLayer();
    // A layer that lost its selection or its provider meanwhile takes nothing.
    if (returnCode != 1 || !doc || !layer || !layer->dataProviderObject() || !m_editIconsController)
        return;
    auto source = std::make_shared<GX3DataSource>(
        GXBezierPathArray::bezierPathArrayWithPath(m_editIconsController->bezierPath()));
    const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray();
    const std::optional<BezierPath> united = outlines ? outlines->unionPath() : std::nullopt;
    const QRectF drawn = united ? united->bounds() : QRectF();
    // An outline without width or height has no proportions to keep the
    // area with: the layer stays as it is rather than collapse.
    const std::optional<QRectF> frame =
        drawn.height() > 0 ? GXContentReplacement::sameAreaFit(layer->bounds(), drawn.width() / drawn.height())
                           : GXContentReplacement::sameAreaFit(layer->bounds(), 0);
    if (!frame)
        return;
    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    doc->setDataSourceForLayers(source, {layer});
    doc->setValueWithKeyPathForLayer(*frame, QStringLiteral("bounds"), layer);
    doc->validateView();
    doc->validateLayers();
    undo->setActionName(StringAdditions::localizedString(QStringLiteral("Edit Shape")));
    undo->endUndoGrouping();
}


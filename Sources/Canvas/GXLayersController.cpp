/*
 * Holds the selected layer indexes of one document and announces a changed selection, first by Qt
 * signal, then through the notification centre.
 */
#include "Sources/Canvas/GXLayersController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3Layer.h"

GXLayersController::GXLayersController(QObject* parent)
    : QObject(parent)
{
}

void GXLayersController::setDocument(GX3Document* document)
{
    // Set before the selection is cleared, so listeners already find the new document.
    m_document = document;
    setSelectionIndexes(IndexSet());
}

void GXLayersController::setSelectionIndexes(const IndexSet& indexes)
{
    IndexSet kept;
    if (m_document) {
        const auto& layers = m_document->layers();
        for (const qsizetype index : indexes) {
            // With three unlocked layers, {1, 5} keeps only {1}.
            if (index >= 0 && index < qsizetype(layers.size()) && layers[size_t(index)]
                && !layers[size_t(index)]->isLocked())
                kept.insert(index);
        }
    }
    // Compared after filtering: a request that reduces to the current selection announces nothing.
    if (kept == m_selection)
        return;
    m_selection = kept;
    emit selectionChanged();
    NotificationCenter::defaultCenter().post(GXSelectionDidChange, m_notificationObject.data());
}

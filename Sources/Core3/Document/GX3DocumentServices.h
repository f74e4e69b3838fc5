#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the document needs of the subsystems around it, each as a narrow
// interface. The window,
// the canvas and the design gallery are handed to it by whoever
// shows the document (none of them in tests and command-line tools).

// The document window's AI wizard, as far as closing the document asks it.
class GXAIWizardInterface
{
public:
    virtual ~GXAIWizardInterface() = default;
    virtual bool isRequestInProgress() const = 0;
    virtual bool isWindowVisible() const = 0;
    // Asks the wizard's window to close (it may ask the user first).
    virtual void performClose() = 0;
    // Brings the wizard's window forward.
    virtual void showWindow() = 0;
};

// The document's window and its canvas.
class GX3DocumentWindowInterface
{
public:
    virtual ~GX3DocumentWindowInterface() = default;
    virtual void synchronizeWindowTitleWithDocumentName() = 0;
    // The canvas's zoom factor.
    virtual double currentScale() const = 0;
    virtual void zoomToValue(double value) = 0;
    virtual void centerView() = 0;
    // The canvas makes the display layers it is missing.
    virtual void drawingLayersCheck() = 0;
    // The selected-layers controller takes the document's list as its content.
    virtual void layersContentChanged() = 0;
    // The window's entry in the Window menu shows this title (the document's
    // display name, not a file name).
    virtual void changeWindowsItemTitle(const QString& title) { Q_UNUSED(title); }
    // The selected-layers controller, whose content is the document's layer
    // list: a layer was added on top, or the one at an index removed (with
    // its selection cleared when asked).
    virtual void selectedLayersControllerAddedLayer(QObject* layer) { Q_UNUSED(layer); }
    virtual void selectedLayersControllerRemovedLayerAtIndex(qsizetype index, bool clearSelection)
    {
        Q_UNUSED(index); Q_UNUSED(clearSelection);
    }
    // The canvas's selected layer indexes.
    virtual IndexSet selectedLayerIndexes() const { return {}; }
    virtual void setSelectedLayerIndexes(const IndexSet& indexes) { Q_UNUSED(indexes); }
    // The window's AI wizard; null until it was first opened.
    virtual GXAIWizardInterface* aiWizardWindowController() const { return nullptr; }
};

// The design gallery's request-a-design-set prompt.
class GXDesignGalleryInterface
{
public:
    virtual ~GXDesignGalleryInterface() = default;
    virtual void showRequestSetSheet() = 0;
};

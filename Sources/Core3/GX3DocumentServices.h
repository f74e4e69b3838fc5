#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the document needs of the subsystems around it, each as a narrow
// interface. The document owns an AI parameter set; the window,
// the canvas, the AI store and the design gallery are handed to it by whoever
// shows the document (none of them in tests and command-line tools).

// The AI generation parameters of a document.
class GXAIPropertyStorageInterface
{
public:
    virtual ~GXAIPropertyStorageInterface() = default;
    virtual void setSamplersVersion(int version) = 0;
    virtual QVariantMap serializeUsingSeed(qint64 seed) const = 0;
    virtual qint64 aiSeed() const = 0;
    virtual bool hasChanges() const = 0;
    virtual bool isLoaded() const = 0;
    virtual QString aiStyleName() const = 0;
    virtual void deserialize(const QVariantMap& parameters, double buildVersion) = 0;
};

// A parameter set that keeps the dictionary it read, so that "aiParams" /
// "params" round-trips unchanged until the AI wizard edits it.
class GXKeptAIPropertyStorage final : public GXAIPropertyStorageInterface
{
public:
    void setSamplersVersion(int version) override { m_samplersVersion = version; }
    int samplersVersion() const { return m_samplersVersion; }
    QVariantMap serializeUsingSeed(qint64 seed) const override;
    qint64 aiSeed() const override;
    bool hasChanges() const override { return m_hasChanges; }
    bool isLoaded() const override { return m_isLoaded; }
    QString aiStyleName() const override;
    void deserialize(const QVariantMap& parameters, double buildVersion) override;
    // An edit of the parameters (the wizard's side).
    void setParameters(const QVariantMap& parameters);

private:
    QVariantMap m_parameters;
    int m_samplersVersion = 1;
    bool m_hasChanges = false;
    bool m_isLoaded = false;
};

// The application-wide store of saved AI style presets.
class GXAIStoreInterface
{
public:
    virtual ~GXAIStoreInterface() = default;
    // Saved presets, name to style dictionary.
    virtual QVariantMap aiStyles() const = 0;
};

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

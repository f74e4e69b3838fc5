#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the document needs of the subsystems around it, each as a narrow
// interface. The document owns a recorder and an AI parameter set; the window,
// the canvas, the AI store and the design gallery are handed to it by whoever
// shows the document (none of them in tests and command-line tools).

// The key-frame animation of a document. The document only keeps and hands
// on its archive; until the animation side takes it over, the archive is kept
// as it was read so that "animation records" round-trip unchanged.
class GXRecorderInterface
{
public:
    virtual ~GXRecorderInterface() = default;
    virtual qsizetype frameCount() const = 0;
    virtual bool hasZeroFrame() const = 0;
    virtual QVariantMap serialize() const = 0;
    virtual void deserialize(const QVariantMap& archive) = 0;
    // The animation's length in seconds; none until the animation side
    // reads its key frames.
    virtual double duration() const { return 0.0; }
    // Key-frame recording: while it is on, layer changes become samples;
    // otherwise the recorder hears of them to adjust what it recorded.
    virtual bool isRecording() const { return false; }
    virtual void addSampleForTarget(QObject* target, const QString& keyPath, const QVariant& value,
                                    const QVariant& oldValue)
    {
        Q_UNUSED(target); Q_UNUSED(keyPath); Q_UNUSED(value); Q_UNUSED(oldValue);
    }
    virtual void notifyChangesInTarget(QObject* target, const QString& keyPath, const QVariant& value,
                                       const QVariant& oldValue)
    {
        Q_UNUSED(target); Q_UNUSED(keyPath); Q_UNUSED(value); Q_UNUSED(oldValue);
    }

    // ---- What the window's recorder strip reads and asks.
    // The duration a new key point and the loop point are given, in seconds.
    static constexpr double defaultFrameDuration = 1.0;
    // The key frames in timeline order (the loop frame last while closed).
    virtual QVariantList frames() const { return {}; }
    // Whether the animation is closed into a loop.
    virtual bool recorderClosed() const { return false; }
    // The key point being edited: 0 the starting state, k the k-th key
    // frame, -1 none.
    virtual int indexOfEditingKeypoint() const { return -1; }
    // Ends editing (and recording).
    virtual void stopEditingKeypoint() {}
    // Removes key frame k >= 1 (opening the loop when it was the loop
    // frame); 0 and below do nothing.
    virtual void removeKeypoint(int index) { Q_UNUSED(index); }
    // Stops editing and forgets the frames, the starting state and the loop.
    virtual void cleanUp() {}
    // Whether the recorder was read from a document's archive.
    virtual bool isLoaded() const { return false; }
};

// A recorder that keeps the archive it was given. It never edits a key
// point (that needs the animation side), but it can drop key frames and the
// whole animation from the archive as the recorder would.
class GXKeptRecorder final : public GXRecorderInterface
{
public:
    qsizetype frameCount() const override;
    bool hasZeroFrame() const override;
    QVariantMap serialize() const override { return m_archive; }
    void deserialize(const QVariantMap& archive) override
    {
        m_archive = archive;
        m_isLoaded = true;
    }
    QVariantList frames() const override;
    bool recorderClosed() const override;
    void removeKeypoint(int index) override;
    void cleanUp() override { m_archive.clear(); }
    bool isLoaded() const override { return m_isLoaded; }

private:
    QVariantMap m_archive;
    bool m_isLoaded = false;
};

// The document's timeline operations, which move the layers between key
// points and so belong to the animation side; whoever shows the document
// hands them over. Without them the window offers no way to add key points.
class GXTimelineInterface
{
public:
    virtual ~GXTimelineInterface() = default;
    // Stops editing, moves the layers to the newest key point, adds a key
    // point after it, edits it and marks the document changed.
    virtual void addTimelinePoint(double duration) = 0;
    // Closes the animation into a loop.
    virtual void addTimelineLoopPoint(double duration) = 0;
    // Stops editing, moves the layers to that key point (>= 0), edits it and
    // redraws.
    virtual void editTimelinePointAtIndex(int index) = 0;
    // Stops editing the current key point.
    virtual void stopRecording(QObject* sender) = 0;
    // Asks for a file and exports the animation as a movie or animated GIF.
    virtual void createMovie(QObject* sender) = 0;
};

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

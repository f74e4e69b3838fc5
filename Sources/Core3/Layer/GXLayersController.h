#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/KeyPathController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <optional>

class GX3Document;
class GX3Layer;

// What the selected-layers controller needs of the canvas it serves. The
// model core sees the canvas only through this.
class GXLayersControllerView
{
public:
    virtual ~GXLayersControllerView() = default;
    // The document every change goes through (and its undo manager).
    virtual GX3Document* document() const = 0;
    // Rebuilds the canvas's display layers from the document's layers.
    virtual void drawingLayersCheck() = 0;
    // Redraws the handles and selection frame over the layers.
    virtual void updateServiceLayer() = 0;
    // The object that GXSelectionDidChange names (the canvas itself).
    virtual QObject* selectionNotificationObject() = 0;
    virtual void setLayerUsesCoreImageFilters(bool uses) { Q_UNUSED(uses); }
};

// The selection model of a document window and the root of every inspector
// binding. The content is a document's ordered layers (index 0 at the
// bottom), read live, so layers added later are part of it; the selection is
// indexes into it. Inspector controls bind to
// "selectedLayersController.selection.<layer key path>": reads combine the
// selected layers (a gradient is read from the first of several), writes go
// through the document as one named undo step. Main thread only.
class GXLayersController : public QObject, public KeyPathController
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> selection READ selectedObjects NOTIFY selectionChanged)
    Q_PROPERTY(bool is3DLayersContentOnly READ is3DLayersContentOnly NOTIFY contentChanged)
public:
    static inline const QString GXSelectionDidChange = QStringLiteral("GXSelectionDidChange");

    explicit GXLayersController(QObject* parent = nullptr);

    // The canvas: the controller then asks it to use the imaging filters and
    // to rebuild its display layers.
    void setView(GXLayersControllerView* view);
    GXLayersControllerView* view() const { return m_view; }

    // The content is the document's layers; null clears it. Either way the
    // selection becomes empty.
    void setContent(GX3Document* document);
    void setDocument(GX3Document* document) { setContent(document); }
    GX3Document* content() const;
    GX3Document* document() const { return content(); }

    // The layer keys whose change moves the canvas's handles and frame.
    static const QStringList& serviceLayerObservableKeys();

    // The content is read live: these tell the controller what the
    // document did to its list. A layer added on top keeps the selection as
    // it is; a layer removed at an index leaves the selection (the indexes
    // above it move down by one), or clears it when asked.
    void contentAddedLayer();
    void contentRemovedLayerAtIndex(qsizetype index, bool clearSelection);

    const IndexSet& selectionIndexes() const { return m_selection; }
    // Locked layers (and indexes past the content's end) are left out. An
    // unchanged selection is neither stored nor posted, unless the argument
    // is nullopt, which always posts GXSelectionDidChange so that observers
    // refresh. Returns whether the selection was stored.
    bool setSelectionIndexes(std::optional<IndexSet> indexes);
    QList<GX3Layer*> selectedLayers() const;
    QList<QObject*> selectedObjects() const;

    bool is3DLayersContentOnly() const;

    // Reading: a path with "selection." reads the selected layers (their
    // common value, or a marker); with several selected, a gradient comes
    // from the first of them. Never fails: what cannot be read is
    // NotApplicable.
    Answer valueForKeyPath(const QString& keyPath) const;
    // One value to every selected layer, through the document.
    Status setValueForKeyPath(const QVariant& value, const QString& keyPath);
    // One value per selected layer, in index order; a count that differs
    // from the selection's changes nothing.
    Status setValuesForKeyPath(const QVariantList& values, const QString& keyPath);
    // The readable name of the undo step that changes a (stripped) key path:
    // "owner.key" when the table has it, else the owner's text, where a
    // post-effect owner "{filter}uuid" counts as its filter; null for no path.
    static QString undoActionNameForKeyPath(const QString& keyPath);

    Answer answerForKeyPath(const QString& keyPath) const override { return valueForKeyPath(keyPath); }
    Status setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath) override
    {
        return setValueForKeyPath(value, keyPath);
    }

signals:
    void selectionChanged();
    void contentChanged();

private:
    Answer standardAnswerForKeyPath(const QString& keyPath) const;
    void finishWrite(const QString& strippedPath);

    GXLayersControllerView* m_view = nullptr;
    QPointer<GX3Document> m_content;
    IndexSet m_selection;
};

#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <QObject>
#include <QPointer>

class GX3Document;

// The selected-layers controller of a document window: the selection as
// indexes into the document's layers. Locked layers are never selected; a
// change of the selection is announced once, as GXSelectionDidChange with
// the canvas as object.
class GXLayersController : public QObject
{
    Q_OBJECT
public:
    static inline const QString GXSelectionDidChange = QStringLiteral("GXSelectionDidChange");

    explicit GXLayersController(QObject* parent = nullptr);

    void setDocument(GX3Document* document);
    GX3Document* document() const { return m_document; }
    // The object the selection notification names (the canvas).
    void setNotificationObject(QObject* object) { m_notificationObject = object; }

    const IndexSet& selectionIndexes() const { return m_selection; }
    // Drops locked layers and indexes past the document's end; posts only
    // when the result differs from the current selection.
    void setSelectionIndexes(const IndexSet& indexes);

signals:
    void selectionChanged();

private:
    QPointer<GX3Document> m_document;
    QPointer<QObject> m_notificationObject;
    IndexSet m_selection;
};

// What the canvas asks of its window controller.
class GXCanvasWindowController
{
public:
    virtual ~GXCanvasWindowController() = default;
    virtual GXLayersController* selectedLayersController() = 0;
    // Deactivates the active colour wells of the inspectors.
    virtual void deactivateColor(QObject* sender) { Q_UNUSED(sender); }
    // The layer above, resp. below, the current one becomes the selection.
    virtual void selectNextLayer(QObject* sender) { Q_UNUSED(sender); }
    virtual void selectPreviousLayer(QObject* sender) { Q_UNUSED(sender); }
    // The wide view hides both side panels.
    virtual bool isLeftPanelVisible() const { return false; }
    virtual bool isRightPanelVisible() const { return false; }
    virtual void setWideViewMode(bool wide, bool animate, bool resetView)
    {
        Q_UNUSED(wide);
        Q_UNUSED(animate);
        Q_UNUSED(resetView);
    }
    // The shape editor, resp. the text editor, for the current layer; only
    // a window that edits documents has them.
    virtual void editIcons(QObject* sender) { Q_UNUSED(sender); }
    virtual void editText(QObject* sender) { Q_UNUSED(sender); }
};

#pragma once

#include <QObject>
#include <QString>

class GXLayersController;
class QKeyEvent;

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
    // A key that types text, pressed on the canvas: the text editor of a
    // window that edits documents takes it, and the keyboard with it, when
    // the current layer is a text layer; true when it did.
    virtual bool takeTypedKey(QKeyEvent* event)
    {
        Q_UNUSED(event);
        return false;
    }
    // The inspector section ("FILL", "EFFECTS"...) that opens when a layer
    // of the kind ("2D" or "3D") next becomes current; only a window with
    // an inspector has one.
    virtual void setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key)
    {
        Q_UNUSED(identifier);
        Q_UNUSED(key);
    }
};

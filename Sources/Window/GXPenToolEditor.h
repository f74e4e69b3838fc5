#pragma once

class QObject;

// What the window's editor toolbar needs of the pen tool while it edits a
// path on the canvas: its operations, each with the pressed button as sender.
// Done ends the editing (operation 0), create draws (3), move moves points
// (4, when a layer can be edited), convert converts points (5); each change
// of operation is announced by the canvas. A canvas that has the tool
// implements this; the window finds it there unless one is set on the window.
class GXPenToolEditor
{
public:
    virtual ~GXPenToolEditor() = default;
    virtual void penToolDone(QObject* sender) = 0;
    virtual void penToolCreate(QObject* sender) = 0;
    virtual void penToolMove(QObject* sender) = 0;
    virtual void penToolConvertDot(QObject* sender) = 0;
    virtual void reverseSelectedPaths(QObject* sender) = 0;
};

#pragma once

class QObject;

// What the window needs of the pen tool to let the user draw a new shape:
// the tool's create operation on the canvas, started by the add-layer menu's
// "Shape" row with that row as sender. The pen tool then makes the layer
// itself. A canvas that has the tool implements this; the window finds it
// there unless one is set on the window.
class GXPenToolStarter
{
public:
    virtual ~GXPenToolStarter() = default;
    virtual void penToolCreate(QObject* sender) = 0;
};

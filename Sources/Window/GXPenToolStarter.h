#pragma once

#include <QtGlobal>

class QObject;

// What the window needs of the pen tool to let the user draw a new shape:
// the tool's create operation on the canvas, started by the add-layer menu's
// "Shape" row with that row as sender. The pen tool then makes the layer
// itself. A canvas that has the tool implements this; the window finds it
// there unless one is set on the window. The move operation edits a pen
// path in place, for a layer whose outline the shape editor cannot take.
class GXPenToolStarter
{
public:
    virtual ~GXPenToolStarter() = default;
    virtual void penToolCreate(QObject* sender) = 0;
    // A tool without the move operation ignores the request.
    virtual void penToolMove(QObject* sender) { Q_UNUSED(sender); }
};

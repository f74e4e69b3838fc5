#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QWidget;

// What the document window needs of the shape editor, the modal sheet in
// which the user redraws a layer's outline. The window prepares it with the
// outline and the document's units, begins it as a sheet and, when it ends
// with 1 (OK), reads the edited outline back. The editor itself comes with
// the vector tools; the window is handed one (setEditIconsController), so a
// test can stand in for it.
class GXEditIconsController
{
public:
    // The return code the sheet ends with: 1 OK, 0 Cancel.
    using DidEnd = std::function<void(int returnCode)>;

    virtual ~GXEditIconsController() = default;

    // Loads the outline to edit (none: an empty drawing) and the unit the
    // editor's rulers and fields show (0 millimetres … 4 centimetres).
    virtual void prepareWithBezierPath(const std::optional<BezierPath>& path, qint32 units) = 0;
    // Shows the editor window-modal on `window`; `didEnd` hears its code
    // once when it closes.
    virtual void beginSheetForWindow(QWidget* window, DidEnd didEnd) = 0;
    // The outline as the user left it.
    virtual BezierPath bezierPath() const = 0;
};

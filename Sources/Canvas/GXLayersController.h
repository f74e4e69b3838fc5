#pragma once

// The controller lives in the model core; the canvas's side of the window is here.
#include "Sources/Canvas/GXCanvasWindowController.h"
#include "Sources/Core3/Layer/GXLayersController.h"

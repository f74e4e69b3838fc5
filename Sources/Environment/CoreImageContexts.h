#pragma once

#include "Platform/CoreImage/CIPainterContext.h"

class QPainter;

// The imaging-engine contexts of a drawing destination.

// A new context drawing into the painter with the software-renderer option.
CIPainterContext CIContextOnlyCPU(QPainter& painter);
// CIContextOnlyCPU when the processor-only preference
// (GXPreferencesController::onlyCPU) is on, otherwise the painter's plain
// context.
CIPainterContext CIContextByPrefs(QPainter& painter);

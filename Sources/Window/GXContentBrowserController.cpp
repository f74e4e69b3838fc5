/*
 * Defines the abstract content browser's destructor, which adds no cleanup.
 */
#include "Sources/Window/GXContentBrowserController.h"

GXContentBrowserController::~GXContentBrowserController() = default;

/*
 * Defines the abstract browser's virtual destructor out of line.
 */
#include "Sources/Window/Content/GXContentBrowserController.h"

GXContentBrowserController::~GXContentBrowserController() = default;

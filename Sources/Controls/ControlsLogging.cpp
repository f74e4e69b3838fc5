/*
 * Defines the logging category whose messages can be filtered as "glyphex.controls".
 */
#include "Sources/Controls/ControlsLogging.h"

Q_LOGGING_CATEGORY(lcControls, "glyphex.controls")

/*
 * Defines the logging category that the AI code's messages go through.
 */
#include "Sources/Core3/AI/AILogging.h"

Q_LOGGING_CATEGORY(lcAI, "glyphex.ai")

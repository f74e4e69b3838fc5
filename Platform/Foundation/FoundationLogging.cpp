/*
 * Defines the logging category once, under the name that filter rules match.
 */
#include "Platform/Foundation/FoundationLogging.h"

Q_LOGGING_CATEGORY(lcFoundation, "glyphex.foundation")

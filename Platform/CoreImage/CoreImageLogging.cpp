/*
 * Defines the logging category that the engine's messages are filtered by.
 */
#include "Platform/CoreImage/CoreImageLogging.h"

Q_LOGGING_CATEGORY(lcCoreImage, "glyphex.coreimage")

/*
 * Defines the logging category that filter rules address as "glyphex.toolbox".
 */
#include "Sources/Foundation/ToolBoxLogging.h"

Q_LOGGING_CATEGORY(lcToolBox, "glyphex.toolbox")

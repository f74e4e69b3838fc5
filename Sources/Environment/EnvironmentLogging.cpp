/*
 * Defines the two logging categories under the names that filter rules match.
 */
#include "Sources/Environment/EnvironmentLogging.h"

Q_LOGGING_CATEGORY(lcEnvironment, "glyphex.environment")
Q_LOGGING_CATEGORY(lcWebFonts, "glyphex.webfonts")

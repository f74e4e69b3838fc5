/*
 * Defines the logging category that the SVG code writes under.
 */
#include "Sources/SVG/SVGLogging.h"

Q_LOGGING_CATEGORY(lcSVG, "glyphex.svg")

/*
 * Defines the core's logging categories; logging filter rules address them by the glyphex names
 * given here.
 */
#include "Sources/Core3/Core3Logging.h"

Q_LOGGING_CATEGORY(lcLayer, "glyphex.layer")
Q_LOGGING_CATEGORY(lcEnvelope, "glyphex.envelope", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine3D, "glyphex.engine3d")
Q_LOGGING_CATEGORY(lcStyle2D, "glyphex.style2d")
Q_LOGGING_CATEGORY(lcDocument, "glyphex.document")
Q_LOGGING_CATEGORY(lcAnimation, "glyphex.animation")

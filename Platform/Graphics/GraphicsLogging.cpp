/*
 * Defines the two logging categories that graphics code reports under.
 */
#include "Platform/Graphics/GraphicsLogging.h"

Q_LOGGING_CATEGORY(lcGraphics, "glyphex.graphics")
Q_LOGGING_CATEGORY(lcGraphicsImage, "glyphex.graphics.image")

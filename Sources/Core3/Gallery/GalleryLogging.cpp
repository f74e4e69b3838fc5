/*
 * Defines the logging category that filter rules address as glyphex.gallery.
 */
#include "Sources/Core3/Gallery/GalleryLogging.h"

Q_LOGGING_CATEGORY(lcGallery, "glyphex.gallery")

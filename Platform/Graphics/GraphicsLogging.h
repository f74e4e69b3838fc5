#pragma once

#include <QLoggingCategory>

// Paths, gradients and images: one category for drawing, one for reading pictures.
Q_DECLARE_LOGGING_CATEGORY(lcGraphics)
Q_DECLARE_LOGGING_CATEGORY(lcGraphicsImage)

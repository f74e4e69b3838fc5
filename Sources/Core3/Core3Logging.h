#pragma once

#include <QLoggingCategory>

// The model core: the document, layers and their providers, 2D styles and their units,
// envelope warps (their debug messages off unless asked for), and 3D
// placement.
Q_DECLARE_LOGGING_CATEGORY(lcLayer)
Q_DECLARE_LOGGING_CATEGORY(lcEnvelope)
Q_DECLARE_LOGGING_CATEGORY(lcEngine3D)
Q_DECLARE_LOGGING_CATEGORY(lcStyle2D)
Q_DECLARE_LOGGING_CATEGORY(lcDocument)
// Key-frame animation: the recorder, its frames and samples.
Q_DECLARE_LOGGING_CATEGORY(lcAnimation)

#pragma once

#include <QLoggingCategory>

// The application's controls: refused picture references, unreadable drops
// and thumbnails.
Q_DECLARE_LOGGING_CATEGORY(lcControls)

#pragma once

#include <QLoggingCategory>

// The process-wide services; the web-font catalogue and downloads, which the
// font panel's accessory reports in too.
Q_DECLARE_LOGGING_CATEGORY(lcEnvironment)
Q_DECLARE_LOGGING_CATEGORY(lcWebFonts)

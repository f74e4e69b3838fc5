#pragma once

#include <QLoggingCategory>

// Reading and drawing SVG documents.
Q_DECLARE_LOGGING_CATEGORY(lcSVG)

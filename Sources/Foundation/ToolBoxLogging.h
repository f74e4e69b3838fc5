#pragma once

#include <QLoggingCategory>

// Conversions of text, PDF and files into outlines.
Q_DECLARE_LOGGING_CATEGORY(lcToolBox)

#pragma once

#include <QLoggingCategory>

// The foundation services' messages, one category for them all.
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)

#pragma once

#include <QLoggingCategory>

// The imaging engine's messages.
Q_DECLARE_LOGGING_CATEGORY(lcCoreImage)

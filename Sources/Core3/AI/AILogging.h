#pragma once

#include <QLoggingCategory>

// The AI wizard's model and its service client: parameters, requests,
// answers, style presets. Never given the service's token.
Q_DECLARE_LOGGING_CATEGORY(lcAI)

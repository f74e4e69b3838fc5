/*
 * Turns the clock's tick count into the line shown during a request, either a counter or one of
 * three messages.
 */
#include "Sources/Window/AIWizard/GXAIWizardProgress.h"

#include <QCoreApplication>

std::optional<QString> GXAIWizardProgressClock::statusText(bool masterWindow) const
{
    const int seconds = wholeSeconds();
    if (seconds == 0)
        return std::nullopt;
    if (masterWindow) {
        // Half-second steps: tick 249 leaves 9 of 20 and reads 12.0 sec, tick 250 leaves 10 and
        // reads 12.5 sec.
        const int tenth = m_ticks % kTicksPerSecond < kTicksPerSecond / 2 ? 0 : 5;
        return QStringLiteral("%1.%2 sec").arg(seconds).arg(tenth);
    }
    if (seconds <= 60)
        return QCoreApplication::translate("GXAIWizard", "AI is currently generating your image.");
    if (seconds <= 180)
        return QCoreApplication::translate("GXAIWizard", "Putting the final touches. Thanks for your patience!");
    return QCoreApplication::translate("GXAIWizard", "We're currently experiencing a high volume of requests.");
}

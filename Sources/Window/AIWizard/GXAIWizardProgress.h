#pragma once

#include <QString>

#include <optional>

// The clock of the AI wizard's progress display. The window ticks it every
// 50 ms while a request runs; it counts whole ticks, so the thresholds fall
// on exact tick counts rather than on a sum of 0.05 s steps that drifts.
class GXAIWizardProgressClock
{
public:
    static constexpr int kTickMilliseconds = 50;
    static constexpr int kTicksPerSecond = 1000 / kTickMilliseconds;
    // The history spinner's sweep: 0.01 a tick, back to 0 every 100 ticks.
    static constexpr int kTicksPerSweep = 100;

    void reset() { m_ticks = 0; }
    void tick() { ++m_ticks; }

    long long ticks() const { return m_ticks; }
    double duration() const { return double(m_ticks) / kTicksPerSecond; }
    int wholeSeconds() const { return int(m_ticks / kTicksPerSecond); }
    // In [0, 1).
    double percentage() const { return double(m_ticks % kTicksPerSweep) / kTicksPerSweep; }

    // The status line under the picture for the time counted so far, or
    // nothing in the first second (the line keeps the picture's size). The
    // in-house window counts "12.5 sec"; the normal window tells the user
    // what is going on, in three steps of patience.
    std::optional<QString> statusText(bool masterWindow) const;

private:
    long long m_ticks = 0;
};

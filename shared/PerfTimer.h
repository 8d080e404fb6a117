// Measures short intervals in microseconds on the steady clock: a keyboard
// move of the main view times itself with it to throttle key repeat.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

class CPerfTimer {
public:
    // A reading in microseconds; readings of one clock never go back.
    using Clock = std::function<std::int64_t()>;

    // The steady clock's reading in microseconds.
    static std::int64_t SteadyMicroseconds();

    explicit CPerfTimer(Clock clock = SteadyMicroseconds) : m_clock(std::move(clock)) {}

    // Takes the start reading.
    void Start();
    // Microseconds since Start (0 when the readings are equal, or when a reading
    // lies before the start); also kept in m_elapsed.
    std::int64_t GetElapsed();

    bool m_bRunning = false;
    std::int64_t m_start = 0;     // the start reading in microseconds
    std::int64_t m_elapsed = 0;   // the last elapsed time in microseconds
    std::int64_t m_now = 0;       // the last reading in microseconds

private:
    Clock m_clock;
};

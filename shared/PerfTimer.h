// Measures short intervals in microseconds on the steady clock: a keyboard
// move of the main view times itself with it to throttle key repeat.
#pragma once

#include <cstdint>

class CPerfTimer {
public:
    CPerfTimer() = default;

    // Takes the start reading.
    void Start();
    // Microseconds since Start (0 when the readings are equal); also kept in m_elapsed.
    std::int64_t GetElapsed();

    bool m_bRunning = false;
    std::int64_t m_start = 0;     // the start reading in microseconds
    std::int64_t m_elapsed = 0;   // the last elapsed time in microseconds
    std::int64_t m_now = 0;       // the last reading in microseconds

private:
    static std::int64_t Reading();
};

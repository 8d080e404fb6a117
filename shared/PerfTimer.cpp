/*
 * Turns two readings of the injected clock into an elapsed time; Start must come before
 * GetElapsed, which can then be called repeatedly.
 */
#include "shared/PerfTimer.h"

#include <chrono>

std::int64_t CPerfTimer::SteadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void CPerfTimer::Start()
{
    m_start = m_clock();
    m_bRunning = true;
}

std::int64_t CPerfTimer::GetElapsed()
{
    m_now = m_clock();
    m_elapsed = m_now >= m_start ? m_now - m_start : 0;
    return m_elapsed;
}

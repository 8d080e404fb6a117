#include "shared/PerfTimer.h"

#include <chrono>

std::int64_t CPerfTimer::Reading()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void CPerfTimer::Start()
{
    m_start = Reading();
    m_bRunning = true;
}

std::int64_t CPerfTimer::GetElapsed()
{
    m_now = Reading();
    // The steady clock never goes back, so the difference is never negative.
    m_elapsed = m_now >= m_start ? m_now - m_start : 0;
    return m_elapsed;
}

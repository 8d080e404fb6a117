// The interval timer: readings in microseconds that never go back.
#include "shared/PerfTimer.h"

#include <gtest/gtest.h>

TEST(PerfTimer, StartsClearedAndMeasuresForward)
{
    CPerfTimer timer;
    EXPECT_FALSE(timer.m_bRunning);
    EXPECT_EQ(timer.m_start, 0);
    EXPECT_EQ(timer.m_elapsed, 0);
    timer.Start();
    EXPECT_TRUE(timer.m_bRunning);
    const std::int64_t first = timer.GetElapsed();
    EXPECT_GE(first, 0);
    EXPECT_EQ(timer.m_elapsed, first);
    EXPECT_EQ(timer.m_now - timer.m_start, first);
    // Readings never go back.
    EXPECT_GE(timer.GetElapsed(), first);
}

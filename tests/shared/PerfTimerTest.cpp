// The interval timer: the microseconds between two readings of its clock, never
// a negative interval.
#include "shared/PerfTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

struct IntervalCase {
    std::int64_t start, later, elapsed;
};

class PerfTimerInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(PerfTimerInterval, GivesTheMicrosecondsBetweenStartAndTheReading)
{
    const IntervalCase& c = GetParam();
    std::vector<std::int64_t> readings{c.start, c.later};
    std::size_t next = 0;
    CPerfTimer timer([&] { return readings.at(next++); });
    EXPECT_FALSE(timer.m_bRunning);
    EXPECT_EQ(timer.m_elapsed, 0);
    timer.Start();
    EXPECT_TRUE(timer.m_bRunning);
    EXPECT_EQ(timer.m_start, c.start);
    EXPECT_EQ(timer.GetElapsed(), c.elapsed);
    EXPECT_EQ(timer.m_elapsed, c.elapsed);
    EXPECT_EQ(timer.m_now, c.later);
}

INSTANTIATE_TEST_SUITE_P(Readings, PerfTimerInterval, ::testing::Values(
    IntervalCase{1000, 1000, 0},
    IntervalCase{1000, 1250, 250},
    IntervalCase{0, 3'600'000'000, 3'600'000'000},
    // A reading before the start (a clock that went back) is no interval.
    IntervalCase{5000, 4000, 0}));

// Without a clock of its own the timer reads the steady clock, which never goes
// back with the time of day.
TEST(PerfTimer, ReadsTheSteadyClockByDefault)
{
    using namespace std::chrono;
    const auto before = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    CPerfTimer timer;
    timer.Start();
    const auto after = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    EXPECT_GE(timer.m_start, before);
    EXPECT_LE(timer.m_start, after);
}

}  // namespace

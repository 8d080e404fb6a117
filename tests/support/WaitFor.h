// Waits for another thread or process to make a condition true, at most a limit
// far below the test runner's: a fault then fails the test instead of hanging the
// whole run. Between two looks it runs `between` (handling events, say) or
// sleeps a millisecond.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline constexpr std::chrono::seconds kWaitForLimit{60};

template <class Condition>
bool WaitFor(Condition condition, const std::function<void()>& between = {},
             std::chrono::milliseconds limit = kWaitForLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

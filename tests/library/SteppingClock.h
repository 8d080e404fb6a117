// A local clock for tests that moves on by a minute at every reading, from
// 2021-01-01 10:00: each entry stamped with it is newer than the one before.
#pragma once

#include "library/document/LocalClock.h"

#include <ctime>

class SteppingClock : public ILocalClock {
public:
    std::tm LocalNow() const override
    {
        std::tm t{};
        t.tm_year = 121;
        t.tm_mon = 0;
        t.tm_mday = 1;
        t.tm_hour = 10;
        t.tm_min = m_minute++;
        return t;
    }

private:
    mutable int m_minute = 0;
};

// The local time of day as the run log stamps its lines. The pane sink takes a
// clock in its constructor, so that tests can fix the time.
#pragma once

#include <ctime>

class ILocalClock {
public:
    virtual ~ILocalClock() = default;
    // The current local date and time.
    virtual std::tm LocalNow() const = 0;
};

// The system's clock in the user's time zone.
const ILocalClock& SystemLocalClock();

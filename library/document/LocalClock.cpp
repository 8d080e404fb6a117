/*
 * Supplies the system's local time through a stateless clock object built on first use and shared
 * by reference afterwards.
 */
#include "library/document/LocalClock.h"

namespace {

class SystemClock : public ILocalClock {
public:
    std::tm LocalNow() const override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        return local;
    }
};

}  // namespace

const ILocalClock& SystemLocalClock()
{
    static const SystemClock clock;
    return clock;
}

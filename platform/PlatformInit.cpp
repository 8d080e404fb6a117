#include "platform/PlatformInit.h"

#include <csignal>

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

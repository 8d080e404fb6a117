#include "library/play/PlayerProcesses.h"

#include "platform/ChildExitWatch.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

std::vector<std::uint32_t> g_playerPids;

void ReapEndedPlayers()
{
    std::vector<std::uint32_t> ended;
    for (const std::uint32_t pid : g_playerPids) {
        if (std::find(ended.begin(), ended.end(), pid) != ended.end())
            continue;
        int status = 0;
        pid_t rc;
        do {
            rc = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        } while (rc < 0 && errno == EINTR);
        // ECHILD: somebody else reaped it; either way it is no longer ours.
        if (rc == static_cast<pid_t>(pid) || (rc < 0 && errno == ECHILD))
            ended.push_back(pid);
    }
    std::erase_if(g_playerPids, [&](std::uint32_t pid) {
        return std::find(ended.begin(), ended.end(), pid) != ended.end();
    });
}

void WatchPlayer(pid_t pid, QObject* owner)
{
    // The watch reaps the player itself, so its id cannot have been reused yet.
    ChildExitWatch::Watch(pid, owner, [pid](const ChildEnd&) {
        std::erase(g_playerPids, static_cast<std::uint32_t>(pid));
    });
}

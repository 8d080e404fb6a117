// The players CQuazelDoc::PlayMovie started and has not yet seen end: their ids
// in start order, so that the next play can close an earlier window that shows
// the same movie. Touched on the user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <sys/types.h>

class QObject;

extern std::vector<std::uint32_t> g_playerPids;

// Reaps every remembered player that has ended and forgets its id. An id is
// forgotten in the same step that lets the system reuse it, so a remembered id
// always names one of our own players.
void ReapEndedPlayers();

// Reaps the remembered player `pid` as soon as it ends and forgets its id then,
// through a watch that belongs to `owner`; a player that cannot be watched, or
// that outlives its owner, waits for ReapEndedPlayers.
void WatchPlayer(pid_t pid, QObject* owner);

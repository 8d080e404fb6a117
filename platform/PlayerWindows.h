// Closing the window of an earlier player that still shows the movie about to
// be played. CQuazelDoc::PlayMovie calls it with the ids of the players it
// started; only the X11 platform (xcb, XWayland too) has windows to close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walks the top-level client windows (the window manager's client list, or the
// root's children when none runs), skipping unmapped and transient ones. For a
// window whose process id is in `pids` and whose title contains `fileTitle`, the
// window is asked to close (WM_DELETE_WINDOW; nobody waits for it) and the first
// equal id leaves `pids`. Elsewhere than on X11 nothing happens.
void CloseEarlierPlayerWindows(std::vector<std::uint32_t>& pids, const std::string& fileTitle);

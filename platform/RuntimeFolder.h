// The private folder where running instances meet: their sockets and the lock
// file that stands for the program-wide mutex. Start-up, the instance finder
// and the server call it; it is made with mode 0700 and checked to be ours.
#pragma once

#include <string>

// "$XDG_RUNTIME_DIR/quazel/" (else "/tmp/quazel-<uid>/"), ending in "/". Created
// when missing; a folder that is a link, is not a folder or belongs to another
// user is refused (empty result, `error` says why). A folder of ours that others
// may enter is closed to 0700 first.
std::string GetRuntimeFolder(std::string& error);

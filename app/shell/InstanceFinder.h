// Finds the running instance that shows a management file by asking every
// socket in the runtime folder which file it shows. Start-up (before handing
// the command line over) and the document's open (through the shell) use it.
#pragma once

#include <string>

// The socket of the instance whose file is `fileName` ("name.ext", compared
// exactly), other than this process's own; "" when none. A socket nobody
// listens on is removed. With `activate` the instance is asked to come to the front.
std::string FindInstanceSocketIn(const std::string& folder, const std::string& fileName, bool activate);

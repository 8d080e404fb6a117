// Where a library's folders lie: the thumbnail, download and bookmark folders
// are settings of the management file, resolved the same way wherever they are
// read (the document's settings, the upgrade of old management files).
#pragma once

#include <string>

// A folder setting of the library: empty gives <program folder>/<kind>/<library>;
// a relative value lies in the program folder, because the current folder of the
// process is never the program's; an absolute value is used as it is.
std::string ResolveLibraryFolder(const std::string& value, const char* kind, const std::string& libraryName);

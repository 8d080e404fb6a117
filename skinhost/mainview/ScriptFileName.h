// The file a page names for the small file store of the script interface
// (writeFile, readFile, deleteFile, execFile). A name stays inside its folder:
// the skin page's folder, or the temporary folder for side requests.
#pragma once

#include <string>
#include <string_view>

// `folder` + "/" + the name. Dots, "/" and "\" at both ends of the name are
// dropped; inside it "/" and "\" both separate folders, and empty and "."
// components are skipped. "" (refused) for a name that is empty after that,
// holds a NUL byte or has a ".." component. No file is looked at.
std::string ResolveScriptFileName(std::string_view name, std::string_view folder);

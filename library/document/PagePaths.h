// Where the page of a skin or an extension lies in the program folder. The
// document uses them when it loads its settings and switches skins or extensions;
// names come from settings and pages, so unsafe ones give no path at all.
#pragma once

#include <string>

// Program folder + "skin/<name>/<name>.htm"; "" for a name that is empty, "."
// or "..", or that holds "/".
std::string MakeSkinPagePath(const std::string& name);
// Program folder + "skin/#<name>/<name>.htm"; "" for such names too.
std::string MakeExtensionPagePath(const std::string& name);

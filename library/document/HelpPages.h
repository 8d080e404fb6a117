// The addresses of the help site's pages: the help menu opens them, and the
// thumbnail job offers the troubleshooting page when videos cannot be read.
// They are settings of the [Help] section of "Quazel.ini"; none is built in.
#pragma once

#include <string>

class IniProfile;

enum class HelpPage { Online, SkinManual, CommandLine, Trouble, Top };

// The key of the page in the [Help] section ("Online", "SkinManual", ...).
const char* HelpPageKey(HelpPage page);
// The address set for the page in the settings file; empty when none is set.
std::string GetHelpPageUrl(const IniProfile& profile, HelpPage page);

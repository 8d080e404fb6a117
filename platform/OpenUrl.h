// Handing an address to the desktop, the one way core code opens one: web pages
// go to the user's browser, local files to the application the desktop gives
// them. Tests catch the addresses with QDesktopServices::setUrlHandler instead
// of starting anything.
#pragma once

#include <string>

// Opens a web address ("https://…"); false when nothing could open it.
bool OpenUrl(const std::string& url);
// Opens a local file with the desktop's application for it; false when nothing
// could open it.
bool OpenLocalFile(const std::string& path);

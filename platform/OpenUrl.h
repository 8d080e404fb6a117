// Handing a web address to the desktop, the one way core code opens one: web
// pages go to the user's browser. Tests catch the addresses with
// QDesktopServices::setUrlHandler instead of starting anything.
#pragma once

#include <string>

// Opens a web address ("https://…"); false when nothing could open it.
bool OpenUrl(const std::string& url);

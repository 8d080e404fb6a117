// Putting text on the desktop's clipboard, for the copy commands of the menus and
// the main view. User-interface thread only.
#pragma once

#include <string>

// Replaces the clipboard's content with the UTF-8 `text` as plain text. False,
// and the clipboard unchanged, on any thread but the user-interface thread or
// when there is no window system.
bool CopyTextToClipboard(const std::string& text);

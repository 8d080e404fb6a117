// The desktop's clipboard: text put on it for the copy commands of the menus and
// the main view, and a picture taken from it for the thumbnail attach dialog.
// User-interface thread only.
#pragma once

#include <string>

class QImage;

// Replaces the clipboard's content with the UTF-8 `text` as plain text. False,
// and the clipboard unchanged, on any thread but the user-interface thread or
// when there is no window system.
bool CopyTextToClipboard(const std::string& text);

// The picture on the clipboard, when it holds one. False, and `image` unchanged,
// when it holds none, on any thread but the user-interface thread, or when there
// is no window system.
bool ReadImageFromClipboard(QImage& image);

// Message numbers carried by posted messages between threads and windows.
// Senders (worker, run log, watcher, views) and receivers (frame, panes, views)
// use these names, so code and logs read the same numbers everywhere.
#pragma once

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_USER = 0x0400;

constexpr unsigned WM_QZ_THUMB_DONE = WM_USER + 1;
constexpr unsigned WM_QZ_TRAY_BALLOON = WM_USER + 2;
constexpr unsigned WM_QZ_STATUS_TEXT = WM_USER + 3;
constexpr unsigned WM_QZ_PROGRESS = WM_USER + 4;
constexpr unsigned WM_QZ_DOWNLOAD_PROGRESS = WM_USER + 5;
constexpr unsigned WM_QZ_LOG_LINE = WM_USER + 6;
constexpr unsigned WM_QZ_FILE_REGISTERED = WM_USER + 7;
constexpr unsigned WM_QZ_EXTENSION_NOTIFY = WM_USER + 8;
constexpr unsigned WM_QZ_EXTENSION_RELOAD = WM_USER + 9;
constexpr unsigned WM_QZ_EXTENSION_SCRIPT = WM_USER + 10;
constexpr unsigned WM_QZ_BOOKMARK_REGISTERED = WM_USER + 11;

// wParam of a WM_QZ_STATUS_TEXT for pane 0 whose sender has written the text to
// the run log at its own level: the frame shows it without logging it again and
// keeps it until the next text that is not empty.
constexpr unsigned kStatusTextNotice = 1;

// Directory-change notices handed from the watcher thread to the hidden window
// that runs the document's change handlers on the user-interface thread.
constexpr unsigned WM_DELAYED_DIRCHANGE = 0x8400;

// The gesture recogniser's result, posted to the window it watches: wParam the
// gesture's command (0: a plain click, replayed), lParam unused. Kept apart from
// the WM_USER numbers, as the old registered message was.
constexpr unsigned WM_QZ_GESTURE = 0xC000;

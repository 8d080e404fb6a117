// Which thread may touch widgets, and a way for long work on that thread to keep
// the window responsive. Called by the prompt service, the clipboard and the shell.
#pragma once

// True on the thread that runs the application's event loop (false when there is
// no application object).
bool IsUiThread();

// Handles the events that are waiting on the user-interface thread, once. Does
// nothing on any other thread.
void PumpMessages();

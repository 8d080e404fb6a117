// The run log's first sink: lines on standard output with their level's prefix.
// In place from static initialisation until the application installs the pane
// sink; the console tools keep it for their whole run.
#pragma once

#include "shared/StreamOut.h"

class CConsoleOut : public CStreamOut {
public:
    void Write(int level, const char* text) override;
};

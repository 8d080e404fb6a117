// The run log's first sink: lines on standard output with their level's prefix.
// In place from static initialisation until the application installs the pane
// sink; the console tools keep it for their whole run.
#pragma once

#include "shared/StreamOut.h"

#include <cstdio>

class CConsoleOut : public CStreamOut {
public:
    // Standard output by default; the program's pane sink falls back to
    // standard error while no pane shows its lines.
    explicit CConsoleOut(std::FILE* stream = stdout) : m_stream(stream) {}

    void Write(int level, const char* text) override;

private:
    std::FILE* m_stream;
};

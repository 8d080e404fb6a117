#include "shared/ConsoleOut.h"

#include <cstdio>

void CConsoleOut::Write(int level, const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    const char* prefix = "";
    switch (level) {
    case LOG_NORMAL: prefix = "OUTPUT:  "; break;
    case LOG_ERROR: prefix = "ERROR:   "; break;
    case LOG_WARNING: prefix = "WARNING: "; break;
    default: break;
    }
    // Without a console (a closed or broken standard output) the line is lost
    // quietly: writing fails, and SIGPIPE is ignored by the program.
    std::fputs(prefix, stdout);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

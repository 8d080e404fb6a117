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
    // Without a console (a closed or broken stream) the line is lost quietly:
    // writing fails, and SIGPIPE is ignored by the program.
    std::fputs(prefix, m_stream);
    std::fputs(text, m_stream);
    std::fputc('\n', m_stream);
    std::fflush(m_stream);
}

// Collects the run log's lines for a test: installed as the log's sink for the
// object's lifetime, then the console sink comes back. Only while no other thread
// logs (the log's sink may only be replaced then).
#pragma once

#include "shared/StreamOut.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    struct Line {
        int level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    // The texts of the lines of one level, in order.
    std::vector<std::string> Texts(int level) const;

private:
    class Sink;
    Sink* m_sink;  // owned by the log
};

/*
 * Puts a sink into the global log that stores lines under a lock and hands them back as copies.
 * The log owns the sink; the capture's plain pointer to it holds until the destructor installs a
 * console sink.
 */
#include "tests/library/LogCapture.h"

#include "shared/ConsoleOut.h"

#include <memory>

class LogCapture::Sink : public CStreamOut {
public:
    void Write(int level, const char* text) override
    {
        std::lock_guard lock(m_linesLock);
        m_lines.push_back({level, text});
    }
    std::vector<Line> Lines() const
    {
        std::lock_guard lock(m_linesLock);
        return m_lines;
    }

private:
    mutable std::mutex m_linesLock;
    std::vector<Line> m_lines;
};

LogCapture::LogCapture()
{
    auto sink = std::make_unique<Sink>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_sink = sink.get();
    g_streamOut.SetSink(std::move(sink));
}

LogCapture::~LogCapture() { g_streamOut.SetSink(std::make_unique<CConsoleOut>()); }

std::vector<LogCapture::Line> LogCapture::Lines() const { return m_sink->Lines(); }

std::vector<std::string> LogCapture::Texts(int level) const
{
    std::vector<std::string> texts;
    for (const Line& line : Lines()) {
        if (line.level == level)
            texts.push_back(line.text);
    }
    return texts;
}

/*
 * Turns a log line into an HTML paragraph and posts it to the registered receiver, or passes the
 * raw text to standard error when there is none. Write takes the time from the clock and leaves
 * the markup to MakeParagraph, which needs no object and so can be called with a fixed time.
 */
#include "library/document/QuazelOut.h"

#include "platform/Messages.h"
#include "platform/PostMessage.h"

#include <memory>
#include <mutex>

namespace {

// The pane shows the line as HTML: markup characters are escaped, and each blank
// becomes a hard space so that runs of blanks stay visible.
std::string EscapeLogLine(const std::string& line)
{
    std::string out;
    // A guess at the growth from escaping; a line with more markup still fits, at the cost of a
    // reallocation.
    out.reserve(line.size() + line.size() / 4);
    for (const char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ': out += "&nbsp;"; break;
        default: out += c; break;
        }
    }
    return out;
}

const char* ParagraphClass(int level)
{
    switch (level) {
    case LOG_ERROR: return "err";
    case LOG_WARNING: return "war";
    default: return "nor";
    }
}

}  // namespace

CQuazelOut::CQuazelOut(const ILocalClock& clock) : m_clock(clock) {}

std::string CQuazelOut::MakeParagraph(int level, const std::tm& time, const char* text)
{
    if (text == nullptr || *text == '\0')
        return {};
    char stamp[16];
    // strftime leaves the buffer unspecified when it returns 0, so it is made an empty string
    // before use.
    if (std::strftime(stamp, sizeof stamp, "%H:%M:%S", &time) == 0)
        stamp[0] = '\0';
    // The separator is escaped with the text: "a b" as a warning at 09:05:07 gives <p
    // class="war">09:05:07&nbsp;:&nbsp;a&nbsp;b</p>.
    return std::string("<p class=\"") + ParagraphClass(level) + "\">" +
           EscapeLogLine(std::string(stamp) + " : " + text) + "</p>";
}

void CQuazelOut::Write(int level, const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    if (m_receiver == nullptr) {
        m_standardError.Write(level, text);
        return;
    }
    PostMessage(m_receiver, WM_QZ_LOG_LINE, 0, 0,
                std::make_unique<std::string>(MakeParagraph(level, m_clock.LocalNow(), text)));
}

void CQuazelOut::SetReceiver(QObject* receiver)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_receiver = receiver;
}

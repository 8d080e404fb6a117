// The run log: HTML paragraphs with a fixed clock, the 1023-byte cut, console
// prefixes, lines dropped while no pane is registered, and lines from four
// threads arriving whole and in order.
#include "shared/ConsoleOut.h"
#include "library/document/LocalClock.h"
#include "library/document/QuazelOut.h"
#include "shared/StreamOut.h"
#include "platform/PostedMessage.h"
#include "shared/TextConvert.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sends formatted lines through IStreamOut and compares what its sink makes of them: HTML
// paragraphs posted to a pane, prefixed lines on standard error or standard output, or nothing.
// The fixture hands a CQuazelOut to the log and keeps a raw pointer to it for registering and
// removing the pane. Posted paragraphs wait in Qt's queue until Deliver sends them to the pane.
// The clock stands still, so whole paragraphs can be compared with their time stamp. The console
// tests at the end use logs of their own and redirect the process's real output descriptor.
class FixedClock : public ILocalClock {
public:
    std::tm LocalNow() const override
    {
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0; the paragraphs show only the time, 12:00:01.
        t.tm_year = 2024 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 1;
        t.tm_hour = 12;
        t.tm_min = 0;
        t.tm_sec = 1;
        return t;
    }
};

// Stands in for the run-log pane: collects the paragraphs posted to it.
class LogPane : public QObject {
public:
    std::vector<std::string> lines;
    // Stays set once a message had the wrong number or parameters, so each later Deliver reports
    // it too.
    bool wrongMessage = false;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast below is valid only for this event type.
        if (event->type() != PostedMessage::Type())
            return;
        auto* message = static_cast<PostedMessage*>(event);
        if (message->Message() != WM_QZ_LOG_LINE || message->WParam() != 0 || message->LParam() != 0)
            wrongMessage = true;
        // Takes the text over from the message. A missing payload is recorded as a marker text, so
        // the test fails on a comparison and not on a null pointer.
        std::unique_ptr<std::string> line = message->TakePayload<std::string>();
        lines.push_back(line ? *line : "(no payload)");
    }
};

class RunLog : public ::testing::Test {
protected:
    RunLog()
    {
        auto sink = std::make_unique<CQuazelOut>(m_clock);
        // Taken before the move, which leaves the local pointer empty; it stays valid as long as
        // m_log keeps this sink.
        m_sink = sink.get();
        m_log.SetSink(std::move(sink));
    }
    // Delivers the queued paragraphs at once, without an event loop, and empties the pane's list,
    // so each call returns only what came since the last one.
    std::vector<std::string> Deliver()
    {
        QCoreApplication::sendPostedEvents(&m_pane, PostedMessage::Type());
        EXPECT_FALSE(m_pane.wrongMessage);
        return std::exchange(m_pane.lines, {});
    }
    // The text of a paragraph after "hh:mm:ss&nbsp;:&nbsp;", up to "</p>".
    static std::string TextOf(const std::string& paragraph)
    {
        const std::string head = "12:00:01&nbsp;:&nbsp;";
        const size_t start = paragraph.find(head);
        const size_t end = paragraph.rfind("</p>");
        // The returned text is still escaped: a space reads "&nbsp;".
        if (start == std::string::npos || end == std::string::npos)
            return "(malformed) " + paragraph;
        return paragraph.substr(start + head.size(), end - start - head.size());
    }

    // The clock and the pane are declared before the log and are therefore destroyed after it.
    FixedClock m_clock;
    LogPane m_pane;
    IStreamOut m_log{nullptr};
    CQuazelOut* m_sink = nullptr;
};

struct ParagraphCase {
    int level;
    const char* text;
    const char* paragraph;
};

TEST(RunLogParagraph, EscapesTheStampedLine)
{
    // Each space becomes "&nbsp;", while apostrophes, line breaks and tabs stay. "&lt;" turns into
    // "&amp;lt;", so text that looks like markup is shown literally. An empty text gives no
    // paragraph at all.
    const ParagraphCase cases[] = {
        {LOG_ERROR, "a<b", "<p class=\"err\">12:00:01&nbsp;:&nbsp;a&lt;b</p>"},
        {LOG_NORMAL, "登録しました", "<p class=\"nor\">12:00:01&nbsp;:&nbsp;登録しました</p>"},
        {LOG_WARNING, "a  b", "<p class=\"war\">12:00:01&nbsp;:&nbsp;a&nbsp;&nbsp;b</p>"},
        {LOG_NORMAL, "&\"<>'", "<p class=\"nor\">12:00:01&nbsp;:&nbsp;&amp;&quot;&lt;&gt;'</p>"},
        {LOG_NORMAL, "&lt;", "<p class=\"nor\">12:00:01&nbsp;:&nbsp;&amp;lt;</p>"},
        {LOG_NORMAL, "1\n2\t3", "<p class=\"nor\">12:00:01&nbsp;:&nbsp;1\n2\t3</p>"},
        {LOG_NORMAL, "", ""},
    };
    for (const ParagraphCase& c : cases)
        EXPECT_EQ(CQuazelOut::MakeParagraph(c.level, FixedClock().LocalNow(), c.text), c.paragraph) << c.text;
}

TEST_F(RunLog, ErrorLinePostsExactlyOneParagraph)
{
    m_sink->SetReceiver(&m_pane);
    m_log.Error("%s", "a<b");
    EXPECT_EQ(Deliver(), std::vector<std::string>{"<p class=\"err\">12:00:01&nbsp;:&nbsp;a&lt;b</p>"});
}

TEST_F(RunLog, EmptyTextPostsNothingAndPercentSignsStay)
{
    m_sink->SetReceiver(&m_pane);
    m_log.Output("%s", "");
    m_log.Warning("%s", "100% done");
    m_log.Output("%d%%", 50);
    const std::vector<std::string> lines = Deliver();
    // Three calls but two paragraphs: the empty text left none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TextOf(lines[0]), "100%&nbsp;done");
    EXPECT_EQ(TextOf(lines[1]), "50%");
}

TEST_F(RunLog, LongTextIsCutAt1023BytesNeverInsideACharacter)
{
    m_sink->SetReceiver(&m_pane);
    m_log.Output("%s", std::string(2000, 'x').c_str());
    std::vector<std::string> lines = Deliver();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), std::string(1023, 'x'));

    // Characters of two, three and four bytes at every place around byte 1023:
    // one the cut would split goes entirely, one that fits stays.
    for (const std::string character : {"é", "日", "😀"}) {
        // For the three-byte "日" the start runs from 1020 to 1022. At 1020 it ends exactly at byte
        // 1023 and stays; at 1021 and 1022 it would be split, so only the 1021 or 1022 letters
        // before it remain.
        for (size_t start = 1023 - character.size(); start < 1023; ++start) {
            const std::string text = std::string(start, 'a') + character + std::string(2000 - start, 'b');
            m_log.Output("%s", text.c_str());
            lines = Deliver();
            ASSERT_EQ(lines.size(), 1u);
            const bool fits = start + character.size() <= 1023;
            const std::string expected =
                std::string(start, 'a') + (fits ? character + std::string(1023 - start - character.size(), 'b') : "");
            EXPECT_EQ(TextOf(lines[0]), expected) << character << " at " << start;
            EXPECT_TRUE(IsValidUtf8(lines[0]));
        }
    }
}

TEST_F(RunLog, NumbersAreFormattedInTheCLocale)
{
    // Copied, since the next setlocale call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    m_sink->SetReceiver(&m_pane);
    m_log.Output("%.2f", 1.5);
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // locale holds for the whole process.
    std::setlocale(LC_NUMERIC, previous.c_str());
    const std::vector<std::string> lines = Deliver();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "1.50");
}

TEST_F(RunLog, LinesLoggedBeforeTheReceiverExistsNeverArrive)
{
    m_log.Output("%s", "before the pane");
    EXPECT_TRUE(Deliver().empty());
    m_sink->SetReceiver(&m_pane);
    // Registering the pane does not replay the earlier line.
    EXPECT_TRUE(Deliver().empty());
    m_log.Output("%s", "after");
    const std::vector<std::string> lines = Deliver();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "after");
    m_sink->SetReceiver(nullptr);
    m_log.Output("%s", "pane gone");
    EXPECT_TRUE(Deliver().empty());
}

TEST_F(RunLog, WhileNoPaneShowsTheLogItsLinesGoToStandardError)
{
    StderrCapture capture;
    m_log.Warning("%s", "before the pane");
    m_sink->SetReceiver(&m_pane);
    m_log.Error("%s", "shown-in-the-pane");
    m_sink->SetReceiver(nullptr);
    m_log.Error("%d files", 2);
    m_log.Output("%s", "");
    // The line shown in the pane is missing here, so a line goes to one place or the other; an
    // empty text does not even leave a prefix.
    EXPECT_EQ(capture.Text(), "WARNING: before the pane\nERROR:   2 files\n");
    const std::vector<std::string> lines = Deliver();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "shown-in-the-pane");
}

TEST_F(RunLog, FourThreadsOfAThousandLinesArriveWholeAndInOrder)
{
    constexpr int kThreads = 4, kLines = 1000;
    m_sink->SetReceiver(&m_pane);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_log.Output("thread %d line %d of the worker", t, i);
        });
    }
    // Every worker must be done before Deliver, so that all 4000 paragraphs are queued.
    for (std::thread& t : threads)
        t.join();
    const std::vector<std::string> lines = Deliver();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds the next line number expected from each thread. Lines of different threads may
    // interleave freely; only the order within one thread is fixed.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        char tail[32] = {};
        // The tail "of&nbsp;the&nbsp;worker" has 23 characters and no blank, so %31s reads it
        // whole and it fits the buffer.
        ASSERT_EQ(std::sscanf(TextOf(line).c_str(), "thread&nbsp;%d&nbsp;line&nbsp;%d&nbsp;%31s", &t, &i, tail), 3)
            << line;
        // Checked with ASSERT because t is used as an index below.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[static_cast<size_t>(t)]) << line;
        EXPECT_STREQ(tail, "of&nbsp;the&nbsp;worker");
        // Rebuilding the whole paragraph from the two numbers catches lines mixed together from
        // two threads.
        EXPECT_EQ(line, CQuazelOut::MakeParagraph(LOG_NORMAL, m_clock.LocalNow(),
                                                  ("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                                   " of the worker").c_str()));
        // Continues from the line just seen, so one lost line gives one failure and not one for
        // every line after it.
        next[static_cast<size_t>(t)] = i + 1;
    }
}

// Captures what the process writes to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture() : m_path(m_dir.file("stdout"))
    {
        // Text buffered earlier must go to the old output and not into the file.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { Restore(); }
    std::string Finish()
    {
        Restore();
        return ReadFileForTest(m_path);
    }

private:
    void Restore()
    {
        // Finish and the destructor both come here; -1 marks the output as already restored.
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still leads to the file, or the last lines would land on
        // the real output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    // Declared before m_path, whose initializer uses it.
    TempDir m_dir;
    std::string m_path;
    int m_saved = -1;
};

TEST(ConsoleLog, WritesPrefixedLinesAndNothingForAnEmptyText)
{
    IStreamOut log;  // starts with the console sink
    StdoutCapture capture;
    log.Output("%s", "a<b");
    log.Error("%d files", 3);
    log.Warning("%s", "");
    log.Warning("%s", "100%");
    // Finish restores the output before the comparison, so a failure message reaches the real
    // output.
    EXPECT_EQ(capture.Finish(), "OUTPUT:  a<b\nERROR:   3 files\nWARNING: 100%\n");
}

TEST(ConsoleLog, NoSinkLogsNothing)
{
    IStreamOut log(nullptr);
    StdoutCapture capture;
    log.Output("%s", "dropped");
    EXPECT_EQ(capture.Finish(), "");
}

}  // namespace

// A library that watches a folder, with the worker running: files copied in,
// renamed and made in new folders reach the management file as the file
// manager leaves them, read back with the sqlite3 program.
#include "library/document/QuazelDoc.h"
#include "platform/PromptService.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WatchEndToEndTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_w = m_tmp.file("w");
        fs::create_directories(m_w);
        m_thumbs = m_tmp.file("thum");
        m_library = m_tmp.file("lib.qz");
        // Sheets are made by the test: the thumbnail job stays out of it.
        MakeLibrary(m_library, "INSERT INTO watch VALUES('" + m_w + "', 0, 1, 1);"
                               "INSERT INTO system VALUES('autoThum', '0');"
                               "INSERT INTO system VALUES('thum', '" + m_thumbs + "');");
        WriteFakeVidsonde();
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        // Off so that registering asks nothing here; the duplicates test turns it on again.
        m_doc->m_bCheckConflict = false;
        // The worker looks for new work again after 20 ms, which keeps the waits in the tests
        // short.
        m_doc->SetWorkerIdleSleep(20ms);
        m_doc->StartWorker();
    }
    void TearDown() override
    {
        // The worker is stopped first: it can post nothing more, so the delivery that follows also
        // takes its last notices.
        EXPECT_TRUE(m_doc->StopWorker());
        DeliverPosted();
    }

    // The media fields come from a stand-in; the watcher and the job are real.
    void WriteFakeVidsonde()
    {
        const std::string path = AppDir() + "vidsonde";
        fs::remove(path);
        // The doubled backslashes hand \r and \n on to the shell's printf, which turns them into
        // the line ends.
        const std::string script = "#!/bin/sh\nprintf '<fields>\\r\\n<container>MP4</container>\\r\\n"
                                   "<movie_length>1</movie_length>\\r\\n</fields>\\r\\n'\n";
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
        ::chmod(path.c_str(), 0755);
    }
    // Runs the user-interface thread until `done`; the bound only keeps a broken
    // build from hanging.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the clock, so one that already holds returns at once.
        // Many conditions here run a query through another program, and the sleep keeps them from
        // doing so without a break.
        const auto bound = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // The worker may be writing: the reader waits for its turn.
    std::string Read(const std::string& sql) { return Sql(m_library, ".timeout 10000\n" + sql); }
    std::string Rows() { return Read("select movie_id, movie_name, movie_path from movie order by 1;"); }
    // Paths are put between single quotes by the callers, so a path with such a quote in it would
    // break the command.
    static int Shell(const std::string& command) { return RunChild({"/bin/sh", "-c", command}).exitCode; }

    std::string m_w;
    std::string m_thumbs;
    std::string m_library;
};

TEST_F(WatchEndToEndTest, CopiedRenamedAndNewFolderFilesReachTheLibrary)
{
    // Made outside the watched folder, so that the watcher meets the file through the cp below and
    // not while ffmpeg is still writing it.
    const std::string clip = m_tmp.file("a.mp4");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=160x120",
                        clip})
                  .exitCode,
              0);
    ASSERT_EQ(Shell("cp '" + clip + "' '" + m_w + "/'"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Rows() != ""; }));
    const std::string row = Rows();
    // A row reads "id|name|path". The comparison starts at the first "|", because the id is chosen
    // by the library; it is kept for the check after the renaming.
    ASSERT_EQ(row.substr(row.find('|')), "|a|" + m_w + "/a.mp4\n");
    const std::string id = row.substr(0, row.find('|'));
    std::string hash = Read("select hash from movie;");
    // Drops the line end that sqlite3 prints after the value. The assertion that follows then
    // tells a stored hash from an empty one.
    hash.pop_back();
    ASSERT_FALSE(hash.empty());
    // Empty files will do: the test looks at the names of the sheets, which are made of the
    // movie's name and its hash.
    for (const char* size : {"160x120x4x3", "80x60x2x2"}) {
        fs::create_directories(m_thumbs + "/" + size);
        std::FILE* f = std::fopen((m_thumbs + "/" + size + "/a.#" + hash + ".jpg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    ASSERT_EQ(Shell("mv '" + m_w + "/a.mp4' '" + m_w + "/b.mp4'"), 0);
    // The id has to be the one from before, so a row deleted and registered anew would not satisfy
    // this wait unless it got the same id.
    ASSERT_TRUE(PumpUntil([&] { return Rows() == id + "|b|" + m_w + "/b.mp4\n"; })) << Rows();
    // No further wait here: the sheets must have their new names by the time the row shows its
    // own.
    for (const char* size : {"160x120x4x3", "80x60x2x2"}) {
        EXPECT_TRUE(fs::exists(m_thumbs + "/" + size + "/b.#" + hash + ".jpg")) << size;
        EXPECT_FALSE(fs::exists(m_thumbs + "/" + size + "/a.#" + hash + ".jpg")) << size;
    }

    // The file may be in the new folder before the watcher can look there, so this also covers a
    // file that was made too early to be reported by itself.
    ASSERT_EQ(Shell("mkdir '" + m_w + "/sub' && cp '" + clip + "' '" + m_w + "/sub/c.mp4'"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Read("select count(*) from movie;") == "2\n"; })) << Rows();
    EXPECT_EQ(Read("select movie_path from movie where movie_name = 'c';"), m_w + "/sub/c.mp4\n");
}

// Answers every question with OK; while the duplicates question is open it runs
// `whileOpen`, as the event loop of a real box keeps running.
class DuplicatesPrompt : public PromptService {
public:
    std::vector<std::string> asked;
    std::function<void()> whileOpen;

protected:
    int DoAsk(const std::string& text, const std::string&, PromptIcon, PromptButtons) override
    {
        asked.push_back(text);
        // std::exchange empties whileOpen before the call. The callback handles events itself, and
        // a question asked from within it must not start it a second time.
        if (text.rfind("重複と思われるファイルを", 0) == 0 && whileOpen)
            std::exchange(whileOpen, nullptr)();
        return IDOK;
    }
};

TEST_F(WatchEndToEndTest, DuplicatesCopiedInTogetherGiveOneQuestionWhileRegistrationGoesOn)
{
    DuplicatesPrompt prompt;
    PromptService* previous = PromptService::Install(&prompt);
    m_doc->m_bCheckConflict = true;
    const std::string clip = m_tmp.file("a.mp4");
    const std::string other = m_tmp.file("other.mp4");
    // Two different test pictures, so that other.mp4 is no duplicate of a.mp4 and stays out of the
    // question.
    for (const auto& [path, source] : {std::pair{clip, "testsrc"}, std::pair{other, "testsrc2"}}) {
        ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            std::string(source) + "=duration=1:size=160x120", path})
                      .exitCode,
                  0);
    }
    ASSERT_EQ(Shell("cp '" + clip + "' '" + m_w + "/a.mp4'"), 0);
    // The first copy has to be registered before its duplicates arrive; the question then counts
    // the three later ones and not this one.
    ASSERT_TRUE(PumpUntil([&] { return Read("select count(*) from movie;") == "1\n"; })) << Rows();

    // While the question is open, another file is copied in and registered.
    bool registeredMeanwhile = false;
    // Runs inside DoAsk, within the outer PumpUntil. A failing ASSERT leaves just this lambda, and
    // registeredMeanwhile then stays false for the check further down.
    prompt.whileOpen = [&] {
        ASSERT_EQ(Shell("cp '" + other + "' '" + m_w + "/other.mp4'"), 0);
        registeredMeanwhile =
            PumpUntil([&] { return Read("select count(*) from movie where movie_name = 'other';") == "1\n"; });
    };
    ASSERT_EQ(Shell("cp '" + clip + "' '" + m_w + "/c1.mp4' && cp '" + clip + "' '" + m_w + "/c2.mp4' && cp '" + clip +
                    "' '" + m_w + "/c3.mp4'"),
              0);
    // whileOpen is emptied by the duplicates question and by nothing else, so another question
    // does not end this wait.
    ASSERT_TRUE(PumpUntil([&] { return !prompt.asked.empty() && !prompt.whileOpen; }));
    EXPECT_TRUE(registeredMeanwhile);
    // Five rows: a.mp4, its three copies and other.mp4.
    ASSERT_TRUE(PumpUntil([&] { return Read("select count(*) from movie;") == "5\n"; })) << Rows();
    PromptService::Install(previous);

    ASSERT_EQ(prompt.asked.size(), 1u);
    const std::string& question = prompt.asked[0];
    EXPECT_EQ(question.rfind("重複と思われるファイルを 3個 検出しました。\n\n", 0), 0u) << question;
    // The line end belongs to each searched text: the question lists one path to a line.
    for (const char* name : {"/c1.mp4\n", "/c2.mp4\n", "/c3.mp4\n"})
        EXPECT_NE(question.find(m_w + name), std::string::npos) << question;
    EXPECT_NE(question.find("\n\n「表示メニュー＞重複ファイル」で詳細情報を確認できます。"), std::string::npos) << question;
}

} // namespace

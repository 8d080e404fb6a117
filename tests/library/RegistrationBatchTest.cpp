// Registration commits its rows in batches. What another connection (the sqlite3
// program) sees of a batch on a real file as files, time on a clock of the
// test's own and other writes come; and a registration killed half-way, whose
// lost rows are those of files the next registration takes again.
#include "library/db/CppSQLite3DB.h"
#include "library/db/Schema.h"
#include "library/jobs/RegistrationBatch.h"
#include "library/jobs/RegistrationJob.h"
#include "platform/DatabaseLock.h"

#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ManualClock : public ISettleClock {
public:
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point SteadyNow() const override { return m_now; }
    void Advance(std::chrono::milliseconds by) { m_now += by; }

private:
    std::chrono::steady_clock::time_point m_now{};
};

// What follows the files of a case.
enum class Then { Nothing, CommitIfDue, OneMoreFile, OtherWrite, CompiledWrite, BlobWrite, Read, Close };

struct BatchCase {
    const char* name;
    int files;                     // written through the batch, the clock standing still
    std::chrono::milliseconds wait;  // then the clock moves on
    Then then;
    int committed;                 // movie rows the other connection sees at the end
};

class RegistrationBatchCases : public LibraryFixture, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(RegistrationBatchCases, CommitsWhenFullDueOrAnotherWriteComes)
{
    const BatchCase& c = GetParam();
    const std::string path = m_tmp.file("lib.qz");
    ASSERT_TRUE(m_app->OpenDatabase(path));
    CreateSchema();
    CppSQLite3DB& db = m_app->m_db;
    ManualClock clock;
    RegistrationBatch batch(clock);
    int next = 0;
    auto addFile = [&] {
        DatabaseLockGuard lock(m_app->m_dbLock);
        ++next;
        batch.Write(db, [&] {
            db.ExecDML("INSERT INTO movie (movie_name, movie_path, last_date, file_date, regist_date) VALUES ('f', "
                       "'/m/f" + std::to_string(next) + ".jpg', 1, 1, 1)");
        });
    };
    for (int i = 0; i < c.files; ++i)
        addFile();
    clock.Advance(c.wait);
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::CommitIfDue:
            batch.CommitIfDue(db);
            break;
        case Then::OneMoreFile:
            addFile();
            break;
        case Then::OtherWrite:
            db.ExecDML("INSERT INTO system VALUES('other', 'x')");
            break;
        case Then::CompiledWrite: {
            CppSQLite3Statement statement = db.CompileStatement("INSERT INTO system VALUES(?, 'x')");
            statement.Bind(1, std::string("other"));
            statement.ExecDML();
            break;
        }
        case Then::BlobWrite: {
            const uint8_t bytes[] = {1, 2};
            db.ExecBlobWrite("INSERT INTO sysbin VALUES('other', ?)", bytes);
            break;
        }
        case Then::Read:
            db.ExecQuery("SELECT count(*) FROM movie");
            break;
        case Then::Close:
            db.Close();
            break;
        }
    }
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM movie;"), std::to_string(c.committed) + "\n");
    if (c.then == Then::OtherWrite || c.then == Then::CompiledWrite || c.then == Then::BlobWrite) {
        // The other write is on its own: committed at once, not held in a batch.
        EXPECT_EQ(Sql(path, "SELECT count(*) FROM system WHERE attr='other'; "
                            "SELECT count(*) FROM sysbin WHERE attr='other';"),
                  c.then == Then::BlobWrite ? "0\n1\n" : "1\n0\n");
    }
    m_app->CloseDatabase();
    // Whatever was still open is committed by the close.
    EXPECT_EQ(Sql(path, "SELECT count(*) FROM movie;"), std::to_string(next) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Batches, RegistrationBatchCases,
    ::testing::Values(
        BatchCase{"NinetyNineFilesWait", 99, 0ms, Then::Nothing, 0},
        BatchCase{"TheHundredthCommitsThem", 100, 0ms, Then::Nothing, 100},
        BatchCase{"TheNextBatchWaitsAgain", 130, 0ms, Then::Nothing, 100},
        BatchCase{"NotYetDueJustUnderASecond", 5, 999ms, Then::CommitIfDue, 0},
        BatchCase{"DueAfterASecond", 5, 1000ms, Then::CommitIfDue, 5},
        BatchCase{"AFileASecondLaterCommitsWithThem", 5, 1000ms, Then::OneMoreFile, 6},
        BatchCase{"AnotherWriteCommitsThemFirst", 5, 0ms, Then::OtherWrite, 5},
        BatchCase{"ACompiledWriteCommitsThemFirst", 5, 0ms, Then::CompiledWrite, 5},
        BatchCase{"ABlobWriteCommitsThemFirst", 5, 0ms, Then::BlobWrite, 5},
        BatchCase{"AReadLeavesThemWaiting", 5, 0ms, Then::Read, 0},
        BatchCase{"ClosingCommitsThem", 5, 0ms, Then::Close, 5}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

class RegistrationKillTest : public LibraryFixture {};

// A registration killed half-way: the file is whole, every row it holds names a
// file that is there, at most one batch of files is missing, and registering the
// folder again gives every file exactly one row.
TEST_F(RegistrationKillTest, AKilledRegistrationLosesOnlyFilesToRegisterAgain)
{
    constexpr int kFiles = 300;
    constexpr int kKillAfter = 150;
    const std::string media = m_tmp.file("media");
    fs::create_directories(media);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%03d.jpg", i);
        std::ofstream(media + name, std::ios::binary) << "picture " << i;
        // Older than the two seconds a file still being written waits for.
        fs::last_write_time(media + name, fs::file_time_type::clock::now() - 1h);
    }
    const std::string library = m_tmp.file("lib.qz");
    MakeLibrary(library, "INSERT INTO system VALUES('extAdd', 'jpg');");

    const std::string out = m_tmp.file("child.out");
    const pid_t child = StartChild({QZ_LIBRARY_CHILD, "register", AppDir(), library, media}, {}, "/dev/null", out,
                                   m_tmp.file("child.err"));
    ASSERT_GT(child, 0);
    auto registered = [&] {
        const std::string text = ReadFileForTest(out);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;  // less "open: 1"
    };
    const bool reached = WaitFor([&] { return registered() >= kKillAfter; });
    ::kill(child, SIGKILL);
    const int status = WaitChild(child);
    ASSERT_TRUE(reached) << ReadFileForTest(out) << ReadFileForTest(m_tmp.file("child.err"));
    ASSERT_TRUE(WIFSIGNALED(status));
    const int done = registered();

    EXPECT_EQ(Sql(library, "PRAGMA integrity_check;"), "ok\n");
    const std::string paths = Sql(library, "SELECT movie_path FROM movie ORDER BY movie_path;");
    int rows = 0;
    for (std::size_t start = 0, end; (end = paths.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_TRUE(fs::is_regular_file(paths.substr(start, end - start))) << paths.substr(start, end - start);
        ++rows;
    }
    // The jobs printed include the download and bookmark folders the open queued.
    EXPECT_GE(rows, done - RegistrationBatch::kMaxFiles);
    EXPECT_LT(rows, kFiles);

    MakeDoc();
    ASSERT_TRUE(m_doc->OnOpenDocument(library));
    m_doc->QueueRegistration(media, false);
    {
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_bHoldJobs = false;
    }
    while (ProcessRegistrationQueue(*m_doc)) {
    }
    m_doc.reset();
    m_app->CloseDatabase();
    EXPECT_EQ(Sql(library, "SELECT count(*), count(DISTINCT movie_path) FROM movie;"),
              std::to_string(kFiles) + "|" + std::to_string(kFiles) + "\n");
}

}  // namespace

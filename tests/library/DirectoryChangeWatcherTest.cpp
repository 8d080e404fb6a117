// The inotify watcher: its results, the parser and pairing over crafted reads, and
// a table of real shell actions in a temporary folder with the notices they give.
#include "library/watch/DirectoryChangeHandler.h"
#include "library/watch/DirectoryChangeWatcher.h"
#include "platform/UiThread.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/inotify.h>

namespace {

// Records every notice as one line, from whichever thread it comes.
class RecordingHandler : public CDirectoryChangeHandler {
public:
    // Modified and opened notices are not overridden here, so they leave no line. The shell step
    // that appends to b.avi can therefore expect nothing for it.
    void OnFileAdded(const std::string& path) override { Add("added " + path); }
    void OnFileRemoved(const std::string& path) override { Add("removed " + path); }
    void OnFileRenamed(const std::string& from, const std::string& to) override { Add("renamed " + from + " " + to); }
    // The error number is left out, so the expected lines depend on the folder alone.
    void OnReadError(unsigned long, const std::string& folder) override { Add("error " + folder); }
    void OnWatchClosed(const std::string& folder) override { Add("closed " + folder); }
    void OnChangesLost(const std::string& folder) override { Add("lost " + folder); }

    // The notices so far without the ignored ones, once there are at least `count`
    // (or after a bound that only keeps a broken watcher from hanging the test).
    // Notices carried to the user-interface thread run while it waits.
    std::vector<std::string> WaitFor(std::size_t count, const std::vector<std::string>& ignored = {})
    {
        // A steady clock keeps the bound right even if the system time is changed during the test.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock guard(m_lock);
        // If enough lines are there already, the loop is skipped and no events are processed.
        while (Filtered(ignored).size() < count && std::chrono::steady_clock::now() < bound) {
            // Carried notices run inside processEvents on this very thread and end in Add, which
            // takes the same lock. Holding it here would deadlock.
            guard.unlock();
            QCoreApplication::processEvents();
            guard.lock();
            // A notice from the watcher thread ends this wait early through m_changed. A carried
            // notice cannot, since it needs this thread to process events, so the wait is kept to
            // 10 ms before the next round.
            m_changed.wait_for(guard, std::chrono::milliseconds(10),
                               [&] { return Filtered(ignored).size() >= count; });
        }
        // Holds fewer lines than `count` after the bound, and may hold more if several came at
        // once, so callers compare the whole result.
        return Filtered(ignored);
    }
    // Whether any notice ran on another thread than the user-interface thread.
    bool RanOffUiThread()
    {
        std::lock_guard guard(m_lock);
        return m_offUiThread;
    }
    // Returns a copy made under the lock, which the caller can compare while the watcher thread
    // goes on adding lines.
    std::vector<std::string> Lines()
    {
        std::lock_guard guard(m_lock);
        return m_lines;
    }

private:
    void Add(const std::string& line)
    {
        // Depending on the delivery, this runs on the watcher thread or on the test's thread,
        // while the test may be reading the lines.
        std::lock_guard guard(m_lock);
        m_offUiThread = m_offUiThread || !IsUiThread();
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    // Takes no lock itself: the caller must hold m_lock. Every line equal to an ignored one is
    // left out, not just the first, and the order of the rest is kept.
    std::vector<std::string> Filtered(const std::vector<std::string>& ignored) const
    {
        std::vector<std::string> kept;
        for (const std::string& line : m_lines)
            if (std::find(ignored.begin(), ignored.end(), line) == ignored.end())
                kept.push_back(line);
        return kept;
    }
    // Guards m_lines and m_offUiThread, and is the lock m_changed waits with.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_offUiThread = false;
};

// Runs the command inside the folder and waits for it to end, so its file actions are done on
// return, though their notices may still be on the way. The result is 0 if both the cd and the
// command succeed; after a failed cd the command does not run in some other folder. The folder's
// path must not contain a single quote.
int Shell(const std::string& folder, const std::string& command)
{
    const std::string line = "cd '" + folder + "' && " + command;
    return std::system(line.c_str());
}

TEST(DirectoryChangeWatcherTest, WatchDirectoryResults)
{
    TempDir dir;
    CDirectoryChangeWatcher watcher(CDirectoryChangeWatcher::Delivery::WatcherThread);
    RecordingHandler handler;
    EXPECT_EQ(watcher.WatchDirectory("", &handler, true), unsigned(EINVAL));
    EXPECT_EQ(watcher.WatchDirectory(dir.path(), nullptr, true), unsigned(EINVAL));
    EXPECT_EQ(watcher.WatchDirectory(dir.write("file", "x"), &handler, true), unsigned(ENOTDIR));
    EXPECT_EQ(watcher.WatchDirectory(dir.file("missing"), &handler, true), unsigned(ENOENT));
    // The four refused calls left no watch behind, so there is nothing to stop and the answer is
    // false.
    EXPECT_FALSE(watcher.UnwatchAllDirectories());

    // Two folders whose names differ only in case must count as two watches, so the temporary
    // folder has to be on a case-sensitive file system.
    std::filesystem::create_directory(dir.file("Videos"));
    std::filesystem::create_directory(dir.file("videos"));
    EXPECT_EQ(watcher.WatchDirectory(dir.file("Videos"), &handler, true), 0u);
    // Watching the same folder again succeeds but adds no second watch: only one "closed" line for
    // it is expected below.
    EXPECT_EQ(watcher.WatchDirectory(dir.file("Videos"), &handler, true), 0u);
    EXPECT_EQ(watcher.WatchDirectory(dir.file("videos"), &handler, false), 0u);
    EXPECT_TRUE(watcher.IsWatching(dir.file("Videos")));
    EXPECT_TRUE(watcher.IsWatching(dir.file("videos")));
    EXPECT_FALSE(watcher.IsWatching(dir.file("VIDEOS")));
    EXPECT_TRUE(watcher.UnwatchAllDirectories());
    EXPECT_EQ(handler.Lines(), (std::vector<std::string>{"closed " + dir.file("Videos"), "closed " + dir.file("videos")}));
    EXPECT_FALSE(watcher.IsWatching(dir.file("Videos")));
}

// Raw inotify records as the kernel lays them out, name padded with NULs.
std::string Record(int wd, uint32_t mask, uint32_t cookie, const std::string& name)
{
    // Rounds up to a multiple of 16 with at least one NUL after the name: 5 characters give 16
    // bytes, 15 give 16, and 16 give 32. A record without a name has no padding at all.
    const std::size_t padded = name.empty() ? 0 : (name.size() / 16 + 1) * 16;
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.cookie = cookie;
    // The length counts the padding too, so a parser must end the name at its first NUL and not at
    // `len`.
    header.len = static_cast<uint32_t>(padded);
    std::string bytes(sizeof header + padded, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, name.data(), name.size());
    return bytes;
}

TEST(DirectoryChangeWatcherTest, ParserSplitsRecordsAndDropsATruncatedOne)
{
    const std::string buffer = Record(1, IN_CREATE, 0, "a.avi") + Record(-1, IN_Q_OVERFLOW, 0, "");
    const auto events = ParseInotifyBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(events, (std::vector<InotifyEvent>{{1, IN_CREATE, 0, "a.avi"}, {-1, IN_Q_OVERFLOW, 0, ""}}));
    // The first record takes 16 bytes of header and 16 of name, the second a header of 16, 48 in
    // all. With 47 bytes the second header is one byte short, so only the first record is left.
    EXPECT_EQ(ParseInotifyBuffer(buffer.data(), buffer.size() - 1).size(), 1u);
    // Three bytes cannot hold even one header.
    EXPECT_TRUE(ParseInotifyBuffer(buffer.data(), 3).empty());
}

// One row of the table: the reads are handed over one after another, and the notices of all of
// them together are compared with `expected`.
struct CraftedCase {
    const char* name;
    // An empty inner list stands for a read that brought no records, which matters to a rename
    // half still waiting for its partner.
    std::vector<std::vector<std::string>> reads;  // records of each read
    std::vector<std::string> expected;            // "@" is w, "%" the second folder v
};

class CraftedReadsTest : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedReadsTest, GivesTheNotices)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("w"));
    std::filesystem::create_directory(dir.file("v"));
    const std::string w = dir.file("w");
    CDirectoryChangeWatcher watcher(CDirectoryChangeWatcher::Delivery::WatcherThread);
    RecordingHandler handler;
    // A fresh inotify descriptor numbers its first watch 1.
    ASSERT_EQ(watcher.WatchDirectory(w, &handler, false), 0u);
    // No crafted record names this folder. It is there to show that an overflow, which belongs to
    // no single watch, is reported for each watched folder.
    ASSERT_EQ(watcher.WatchDirectory(dir.file("v"), &handler, false), 0u);
    for (const auto& read : GetParam().reads) {
        std::string bytes;
        for (const std::string& record : read)
            bytes += record;
        // The records go in on the test's own thread and nothing happens in the real folders, so
        // all notices are recorded when the loop ends and no waiting is needed.
        watcher.HandleEvents(ParseInotifyBuffer(bytes.data(), bytes.size()));
    }
    std::vector<std::string> expected;
    for (std::string line : GetParam().expected) {
        // Each round searches from the start again, so the inserted path must not contain the mark
        // itself, or the loop would not end.
        for (std::size_t at; (at = line.find('@')) != std::string::npos;)
            line.replace(at, 1, w);
        for (std::size_t at; (at = line.find('%')) != std::string::npos;)
            line.replace(at, 1, dir.file("v"));
        expected.push_back(line);
    }
    EXPECT_EQ(handler.Lines(), expected);
}

// Rename halves are paired by cookie, across reads. In SplitRename the second half with cookie 7
// comes one read later and both become one rename. In LoneMovedFrom the next read brings no
// partner, so the file counts as removed. A moved-to with no earlier half counts as added. Records
// of an unknown watch number give nothing.
INSTANTIATE_TEST_SUITE_P(
    Pairing, CraftedReadsTest,
    testing::Values(
        CraftedCase{"SplitRename",
                    {{Record(1, IN_MOVED_FROM, 7, "a.avi")}, {Record(1, IN_MOVED_TO, 7, "b.avi")}},
                    {"renamed @/a.avi @/b.avi"}},
        CraftedCase{"LoneMovedFrom", {{Record(1, IN_MOVED_FROM, 7, "a.avi")}, {}}, {"removed @/a.avi"}},
        CraftedCase{"LoneMovedTo", {{Record(1, IN_MOVED_TO, 9, "c.avi")}}, {"added @/c.avi"}},
        CraftedCase{"UnknownWatchIgnored", {{Record(99, IN_CREATE, 0, "x.avi")}}, {}},
        CraftedCase{"Overflow", {{Record(-1, IN_Q_OVERFLOW, 0, "")}}, {"lost @", "lost %"}}),
    [](const testing::TestParamInfo<CraftedCase>& info) { return std::string(info.param.name); });

// `expected` lists only the lines this step adds; the test appends them to those of the steps
// before.
struct ShellStep {
    const char* command;
    std::vector<std::string> expected;  // "@" is the watched folder
};

TEST(DirectoryChangeWatcherTest, ShellActionsGiveTheirNotices)
{
    TempDir dir;
    const std::string w = dir.file("w");
    const std::string out = dir.file("out");
    std::filesystem::create_directory(w);
    std::filesystem::create_directory(out);
    // Made outside the watched folder and before the watch starts, so the step that moves it in is
    // the first the watcher sees of it.
    std::filesystem::create_directory(dir.file("out/m"));
    // As the program runs it: every notice is carried to the user-interface thread.
    CDirectoryChangeWatcher watcher;
    RecordingHandler handler;
    ASSERT_EQ(watcher.WatchDirectory(w, &handler, true), 0u);

    // The order matters, as each step works on what the one before left behind. A move across the
    // edge of the watched tree shows only one half, hence "added" or "removed" for m. After d
    // becomes e, a file made inside must be reported under e, which fails if the subfolder's watch
    // keeps its old path.
    const std::vector<ShellStep> steps = {
        {"touch a.avi", {"added @/a.avi"}},
        {"mv a.avi b.avi", {"renamed @/a.avi @/b.avi"}},
        {"mv ../out/m .", {"added @/m"}},
        {"mv m ../out/", {"removed @/m"}},
        {"echo x >> b.avi && touch c.avi", {"added @/c.avi"}},
        {"mkdir d && touch d/x.mp4", {"added @/d"}},
        {"mv d e && touch e/y.mp4", {"renamed @/d @/e", "added @/e/y.mp4"}},
        {"for i in 0 1 2 3 4 5 6 7 8 9; do touch f$i.avi; done",
         {"added @/f0.avi", "added @/f1.avi", "added @/f2.avi", "added @/f3.avi", "added @/f4.avi",
          "added @/f5.avi", "added @/f6.avi", "added @/f7.avi", "added @/f8.avi", "added @/f9.avi"}},
    };
    // A file made in a new folder before its watch exists is left to the scan.
    const std::vector<std::string> maybe = {"added " + w + "/d/x.mp4"};
    // Grows over all the steps, so each check covers the whole history. A surplus or late notice
    // of one step then shows up in the next comparison.
    std::vector<std::string> expected;
    for (const ShellStep& step : steps) {
        // Stops the test on failure, because the later steps need the files of this one.
        ASSERT_EQ(Shell(w, step.command), 0) << step.command;
        for (std::string line : step.expected) {
            for (std::size_t at; (at = line.find('@')) != std::string::npos;)
                line.replace(at, 1, w);
            expected.push_back(line);
        }
        EXPECT_EQ(handler.WaitFor(expected.size(), maybe), expected) << step.command;
    }
    EXPECT_FALSE(handler.RanOffUiThread());
    EXPECT_TRUE(watcher.UnwatchAllDirectories());
    // The close comes at once, so no events need processing first. Only the last line is checked,
    // since the optional d/x.mp4 line may be among the others.
    EXPECT_EQ(handler.Lines().back(), "closed " + w);
}

TEST(DirectoryChangeWatcherTest, RemovedRootGivesAReadErrorAndDropsTheWatch)
{
    TempDir dir;
    const std::string w = dir.file("w");
    const std::string other = dir.file("other");
    std::filesystem::create_directory(w);
    std::filesystem::create_directory(other);
    CDirectoryChangeWatcher watcher;
    RecordingHandler handler;
    ASSERT_EQ(watcher.WatchDirectory(w, &handler, true), 0u);
    ASSERT_EQ(watcher.WatchDirectory(other, &handler, true), 0u);
    // Run from the parent folder, so that the shell does not sit in the folder it removes.
    ASSERT_EQ(Shell(dir.path(), "rmdir w"), 0);
    EXPECT_EQ(handler.WaitFor(1), std::vector<std::string>{"error " + w});
    // By the time the error reaches the handler, the watch is already gone from the watcher.
    EXPECT_FALSE(watcher.IsWatching(w));
    ASSERT_EQ(Shell(other, "touch z.avi"), 0);
    // The second tree works on after the first lost its root. Comparing the full list also shows
    // that the lost root gave one error and no "removed" line.
    EXPECT_EQ(handler.WaitFor(2), (std::vector<std::string>{"error " + w, "added " + other + "/z.avi"}));
}

TEST(DirectoryChangeWatcherTest, AFolderInsideTwoWatchedTreesStaysWatchedWhileEitherIs)
{
    TempDir dir;
    const std::string outer = dir.file("outer");
    const std::string inner = dir.file("outer/inner");
    std::filesystem::create_directories(inner);
    struct Stop {
        const char* name;
        bool stopInner;  // else the outer watch is stopped
    };
    // Each round starts with a new watcher and an empty handler but uses the same folders on disk.
    for (const Stop& stop : {Stop{"inner stopped", true}, Stop{"outer stopped", false}}) {
        CDirectoryChangeWatcher watcher(CDirectoryChangeWatcher::Delivery::WatcherThread);
        RecordingHandler handler;
        ASSERT_EQ(watcher.WatchDirectory(outer, &handler, true), 0u);
        ASSERT_EQ(watcher.WatchDirectory(inner, &handler, true), 0u);
        ASSERT_EQ(Shell(inner, "touch a.avi"), 0);
        // Reported once, not once per tree.
        EXPECT_EQ(handler.WaitFor(1), std::vector<std::string>{"added " + inner + "/a.avi"}) << stop.name;
        EXPECT_TRUE(watcher.StopWatching(stop.stopInner ? inner : outer));
        ASSERT_EQ(Shell(inner, "touch b.avi"), 0);
        // The close line counts among the three. As the whole list is compared, a second notice
        // for a.avi that came too late for the check above would show here.
        EXPECT_EQ(handler.WaitFor(3), (std::vector<std::string>{"added " + inner + "/a.avi",
                                                                "closed " + (stop.stopInner ? inner : outer),
                                                                "added " + inner + "/b.avi"}))
            << stop.name;
        // The next round touches the same names, and touching a file that exists creates nothing
        // and so gives no "added" notice.
        ASSERT_EQ(Shell(inner, "rm a.avi b.avi"), 0);
        // Three lines so far plus two removals make five. Waiting for them lets this round's
        // watcher take in the deletions before it goes; the lines themselves are not checked.
        handler.WaitFor(5);
    }
}

// A watched folder "inner" inside the watched tree "outer", both with subfolders.
struct NestedWatches {
    // The body runs after all members below are set up, so the paths, the watcher and the handler
    // are ready. The results are stored because a constructor cannot use ASSERT; each test checks
    // them first.
    NestedWatches()
    {
        std::filesystem::create_directories(inner);
        watchedOuter = watcher.WatchDirectory(outer, &handler, true);
        watchedInner = watcher.WatchDirectory(inner, &handler, true);
    }
    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // paths are built from it.
    TempDir dir;
    const std::string outer = dir.file("outer");
    const std::string inner = dir.file("outer/inner");
    // Notices come straight from the watcher thread, so they arrive without events being
    // processed.
    CDirectoryChangeWatcher watcher{CDirectoryChangeWatcher::Delivery::WatcherThread};
    RecordingHandler handler;
    unsigned long watchedOuter = 0;
    unsigned long watchedInner = 0;
};

TEST(DirectoryChangeWatcherTest, ANestedWatchedFolderThatIsDeletedGivesItsReadError)
{
    NestedWatches n;
    ASSERT_EQ(n.watchedOuter, 0ul);
    ASSERT_EQ(n.watchedInner, 0ul);
    ASSERT_EQ(Shell(n.outer, "rmdir inner"), 0);
    // One deletion gives two notices: the error for the inner watch, which lost its root, and the
    // removal seen by the outer one. Their order is left open, so each is searched for.
    const auto lines = n.handler.WaitFor(2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error " + n.inner), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "removed " + n.inner), lines.end());
    EXPECT_FALSE(n.watcher.IsWatching(n.inner));
    EXPECT_TRUE(n.watcher.IsWatching(n.outer));
}

TEST(DirectoryChangeWatcherTest, ANestedWatchedFolderRenamedInsideTheOuterTreeGivesItsReadError)
{
    NestedWatches n;
    ASSERT_EQ(n.watchedOuter, 0ul);
    ASSERT_EQ(n.watchedInner, 0ul);
    // The inner watch was asked for by path, and that path is gone after the rename, so it ends
    // with an error. The outer watch sees both halves and reports a rename.
    ASSERT_EQ(Shell(n.outer, "mv inner moved"), 0);
    const auto lines = n.handler.WaitFor(2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error " + n.inner), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "renamed " + n.inner + " " + n.outer + "/moved"), lines.end());
    EXPECT_FALSE(n.watcher.IsWatching(n.inner));
    EXPECT_TRUE(n.watcher.IsWatching(n.outer));
    // The outer tree still follows the folder under its new name.
    ASSERT_EQ(Shell(n.outer, "touch moved/a.avi"), 0);
    // The two notices of the rename plus the new file make three.
    const auto after = n.handler.WaitFor(3);
    EXPECT_NE(std::find(after.begin(), after.end(), "added " + n.outer + "/moved/a.avi"), after.end());
}

TEST(DirectoryChangeWatcherTest, AFolderMovedIntoAnotherWatchedTreeStaysWatchedThere)
{
    TempDir dir;
    const std::string first = dir.file("first");
    const std::string second = dir.file("second");
    std::filesystem::create_directories(first + "/d/e");
    std::filesystem::create_directories(second);
    CDirectoryChangeWatcher watcher(CDirectoryChangeWatcher::Delivery::WatcherThread);
    RecordingHandler handler;
    ASSERT_EQ(watcher.WatchDirectory(first, &handler, true), 0u);
    ASSERT_EQ(watcher.WatchDirectory(second, &handler, true), 0u);
    // Both trees lie in the same temporary folder, so this is a plain rename. The inotify watches
    // follow the folder itself and not its path, so the watcher has to give them their new paths
    // and owner.
    ASSERT_EQ(Shell(dir.path(), "mv first/d second/d"), 0);
    // Although both halves are seen, a move between two watches counts as a removal in one and an
    // addition in the other, in either order.
    const auto moved = handler.WaitFor(2);
    EXPECT_NE(std::find(moved.begin(), moved.end(), "added " + second + "/d"), moved.end());
    EXPECT_NE(std::find(moved.begin(), moved.end(), "removed " + first + "/d"), moved.end());
    // The folder's watch, and its subfolder's, now belong to the tree it went to.
    ASSERT_EQ(Shell(second, "touch d/x.avi d/e/y.avi"), 0);
    // Two lines from the move and one for each touched file. The one under d/e shows that the
    // subfolder's path was updated as well.
    const auto lines = handler.WaitFor(4);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "added " + second + "/d/x.avi"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "added " + second + "/d/e/y.avi"), lines.end());
}

TEST(DirectoryChangeWatcherTest, UnwatchAllReturnsWhileAFolderIsBeingDeleted)
{
    TempDir dir;
    const std::string w = dir.file("w");
    // Four hundred files in nested folders make the deletion long enough, and rich enough in
    // events, to overlap with the stop below.
    ASSERT_EQ(Shell(dir.path(), "mkdir -p w/a/b w/c && for i in $(seq 1 200); do touch w/a/b/f$i w/c/g$i; done"), 0);
    CDirectoryChangeWatcher watcher(CDirectoryChangeWatcher::Delivery::WatcherThread);
    RecordingHandler handler;
    ASSERT_EQ(watcher.WatchDirectory(w, &handler, true), 0u);
    // No ASSERT may stand between here and the join: an early return would destroy a thread that
    // is still joinable and end the whole program.
    std::thread remover([&] { Shell(dir.path(), "rm -rf w"); });
    watcher.UnwatchAllDirectories();
    // Taken right after the stop, while files may still be disappearing. How many lines it holds
    // depends on timing, so it is compared only with the later state.
    const auto linesAtStop = handler.Lines();
    remover.join();
    EXPECT_FALSE(watcher.IsWatching(w));
    // Nothing reaches the handler after its watch stopped.
    EXPECT_EQ(handler.Lines(), linesAtStop);
}

} // namespace

// The copy-and-move job against the tools doing the same work, as ratios: one
// copy of a 1 GiB file from tmpfs to disk against `cp --reflink=never` (alone,
// and followed by `sync` of the copy, since the job flushes its copy before it
// puts it in place), and 1,000 moves of small files within one file system
// against one `mv` of them all, beside 1,000 commits of one UPDATE each, the
// floor of a job that writes every move's row before it goes on. Each measure
// is the median of its rounds; dirty pages are flushed before each.
//
//   bench_copymove [--disk FOLDER] [--tmpfs FOLDER] [--mib N] [--rounds N]
//
// FOLDER defaults: the current folder and /dev/shm; 1024 MiB; 3 rounds.
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/CopyMoveJob.h"
#include "platform/PromptService.h"

#include <QCoreApplication>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Handed to posix_spawnp so that the tools inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kMoves = 1000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Needs at least one value, which main ensures by raising the number of rounds to 1 or more.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the program found on PATH without a shell, so arguments need no quoting. Returns true only
// for a normal exit with status 0; a failed start or death by signal gives false.
bool RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change until the spawn has
    // returned. The closing null pointer marks the end of the list.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeSource(const std::string& path, long mib)
{
    std::ofstream out(path, std::ios::binary);
    // The fixed seed makes the same bytes in every run of the benchmark.
    std::mt19937_64 random(42);
    // 1 << 17 is 131,072 words of 8 bytes, which is 1,048,576 bytes. It is refilled for each MiB,
    // so no two blocks are meant to repeat.
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB no file system can compress
    for (long i = 0; i < mib && out; ++i) {
        for (auto& v : block)
            v = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return static_cast<bool>(out);
}

// Prints the prompt's text to stderr, so a message from the job is still seen, and answers OK at
// once so that the timing never waits for a person.
class AlwaysOk : public PromptService {
protected:
    int DoAsk(const std::string& text, const std::string&, PromptIcon, PromptButtons) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return IDOK;
    }
};

// A library whose movies are the given files, ids from 1.
bool MakeLibrary(CQuazelApp& app, const std::string& path, const std::vector<std::string>& files)
{
    // Starts from a new file, since rows left from an earlier round would clash with the explicit
    // ids below.
    fs::remove(path);
    if (!app.OpenDatabase(path))
        return false;
    CreateSchema();
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The id is the index plus one: files[0] becomes movie 1 and files[999] movie 1000. The
        // callers queue jobs by these numbers.
        sql += "INSERT INTO movie (movie_id, movie_path, last_date, file_date, regist_date) VALUES (" +
               std::to_string(i + 1) + ", '" + files[i] + "', '1', '1', '1');";
    }
    app.m_db.ExecDML(sql + "COMMIT;");
    return true;
}

// Runs every queued job; the time from the first to the last.
double RunJobs(CQuazelDoc& doc)
{
    ::sync();
    const Clock::time_point start = Clock::now();
    // The call does the work and its result says whether to go on, so the body is empty.
    while (ProcessCopyMoveQueue(doc)) {
    }
    return Seconds(Clock::now() - start);
}

// One source serves all rounds, since both sides copy it and leave it in place. Each round times
// the job, then cp, then cp with sync.
void BenchCopy(CQuazelApp& app, const std::string& disk, const std::string& tmpfs, long mib, int rounds)
{
    const std::string source = tmpfs + "/qzbench-copy.bin";
    if (!MakeSource(source, mib)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return;
    }
    const std::string library = disk + "/qzbench-copy.qz";
    const std::string target = disk + "/qzbench-copy.bin";
    std::vector<double> ours, theirs, flushed;
    for (int round = 0; round < rounds; ++round) {
        // Removed before the job and again before cp, so both create a new file rather than
        // overwrite one.
        fs::remove(target);
        if (!MakeLibrary(app, library, {source}))
            return;
        {
            // The block ends the document before its database is closed.
            CQuazelDoc doc;
            doc.QueueCopyMove(1, disk, false);
            ours.push_back(RunJobs(doc));
        }
        app.CloseDatabase();
        fs::remove(target);
        ::sync();
        // One start serves two figures. If cp took 0.8 s and sync another 0.5 s, theirs would get
        // 0.8 and flushed 1.3.
        const Clock::time_point start = Clock::now();
        RunTool({"cp", "--reflink=never", source, target});
        theirs.push_back(Seconds(Clock::now() - start));
        RunTool({"sync", target});
        flushed.push_back(Seconds(Clock::now() - start));
    }
    fs::remove(target);
    fs::remove(source);
    fs::remove(library);
    std::printf("copy of %ld MiB from tmpfs to disk: job %.3f s, cp %.3f s (ratio %.2f), cp and sync %.3f s "
                "(ratio %.2f)\n",
                mib, Median(ours), Median(theirs), Median(ours) / Median(theirs), Median(flushed),
                Median(ours) / Median(flushed));
}

// Empties and refills the folder, so it can be called again after the files were moved away. The
// names come back in the same order each time, which keeps them matched to the movie ids.
std::vector<std::string> MakeSmallFiles(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < kMoves; ++i) {
        files.push_back(folder + "/clip" + std::to_string(i) + ".mp4");
        std::ofstream(files.back()) << "clip " << i;
    }
    return files;
}

// Each round takes three times on the same disk: the job's moves with their rows, the same number
// of bare commits, and one mv. The library also lies on that disk, so commits cost the job and the
// floor alike.
void BenchMoves(CQuazelApp& app, const std::string& disk, int rounds)
{
    const std::string from = disk + "/qzbench-from";
    const std::string to = disk + "/qzbench-to";
    const std::string library = disk + "/qzbench-moves.qz";
    std::vector<double> ours, theirs, commits;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> files = MakeSmallFiles(from);
        fs::remove_all(to);
        fs::create_directories(to);
        if (!MakeLibrary(app, library, files))
            return;
        {
            CQuazelDoc doc;
            // Ids 1 to kMoves are those MakeLibrary gave to the files. All moves are queued before
            // the clock starts.
            for (int id = 1; id <= kMoves; ++id)
                doc.QueueCopyMove(id, to, true);
            ours.push_back(RunJobs(doc));
        }
        ::sync();
        Clock::time_point start = Clock::now();
        // No transaction is open here, so each UPDATE commits by itself. This has to come before
        // CloseDatabase, as it uses the round's library.
        for (int id = 1; id <= kMoves; ++id)
            app.m_db.ExecDML("UPDATE movie SET view_count = view_count + 1 WHERE movie_id = " + std::to_string(id));
        commits.push_back(Seconds(Clock::now() - start));
        app.CloseDatabase();

        // The job has emptied the source folder, so the same files are made again for mv; the
        // paths in files still fit.
        MakeSmallFiles(from);
        fs::remove_all(to);
        fs::create_directories(to);
        // -t names the target first, so all sources can follow in one command and the process is
        // started only once.
        std::vector<std::string> mv = {"mv", "-t", to};
        mv.insert(mv.end(), files.begin(), files.end());
        ::sync();
        start = Clock::now();
        RunTool(mv);
        theirs.push_back(Seconds(Clock::now() - start));
    }
    fs::remove_all(from);
    fs::remove_all(to);
    fs::remove(library);
    // The time per move is the median in milliseconds divided by kMoves: 2.5 s for 1,000 moves
    // prints as 2.50 ms.
    std::printf("%d moves within one file system: job %.3f s (%.2f ms each, with its row), one mv %.3f s, "
                "ratio %.2f; %d one-row UPDATE commits alone %.3f s (job / commits %.2f)\n",
                kMoves, Median(ours), Median(ours) * 1000 / kMoves, Median(theirs), Median(ours) / Median(theirs),
                kMoves, Median(commits), Median(ours) / Median(commits));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string disk = fs::current_path().string();
    std::string tmpfs = "/dev/shm";
    long mib = 1024;
    int rounds = 3;
    // Options are read as pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--disk") == 0)
            disk = argv[i + 1];
        else if (std::strcmp(argv[i], "--tmpfs") == 0)
            tmpfs = argv[i + 1];
        else if (std::strcmp(argv[i], "--mib") == 0)
            mib = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QCoreApplication qt(argc, argv);
    char folderTemplate[] = "/tmp/qzbench-copymove-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    AlwaysOk ok;
    PromptService::Install(&ok);
    {
        // Only the app's own folder is temporary; the benchmark libraries go to the disk folder
        // under test. The block ends the app before the prompt object is withdrawn and the folder
        // removed.
        CQuazelApp app(std::string(folderTemplate) + "/");
        BenchCopy(app, disk, tmpfs, mib, rounds);
        BenchMoves(app, disk, rounds);
    }
    PromptService::Install(nullptr);
    fs::remove_all(folderTemplate);
    return 0;
}

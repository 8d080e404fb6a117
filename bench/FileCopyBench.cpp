// Times CopyFileRetry and MoveFileRetry on a large file against
// `cp --reflink=never` of the same file in the same run, from tmpfs to disk
// and from disk to disk, and prints the ratios (aim: below 1.2). Moves are
// also set beside `mv`, which deletes the source as they do.
//
//   bench_filecopy [--disk FOLDER] [--tmpfs FOLDER] [--mib N] [--rounds N]
//
// FOLDER defaults: the current folder and /dev/shm; 1024 MiB; 3 rounds
// (the median counts). Dirty pages are flushed between measurements.
#include "shared/FileUtil.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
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

bool RunCp(const std::string& source, const std::string& target)
{
    return RunTool({"cp", "--reflink=never", source, target});
}

bool MakeSource(const std::string& path, long mib)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB of data that no file system can compress
    bool ok = true;
    for (long i = 0; i < mib && ok; ++i) {
        for (auto& v : block)
            v = random();
        ok = std::fwrite(block.data(), sizeof(std::uint64_t), block.size(), f) == block.size();
    }
    return std::fclose(f) == 0 && ok;
}

template <class F>
double Time(F f)
{
    ::sync();
    const auto start = Clock::now();
    if (!f()) {
        std::fprintf(stderr, "operation failed\n");
        std::exit(1);
    }
    const double s = Seconds(Clock::now() - start);
    ::sync();
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Bench(const char* label, const std::string& source, const std::string& disk, int rounds)
{
    const std::string target = disk + "/bench-target.bin";
    const std::string moving = source + ".moving";
    std::vector<double> cp, copy, move, mv;
    for (int r = 0; r < rounds; ++r) {
        cp.push_back(Time([&] { return RunCp(source, target); }));
        ::unlink(target.c_str());
        copy.push_back(Time([&] { return CopyFileRetry(source, target); }));
        ::unlink(target.c_str());
        if (!RunCp(source, moving))
            std::exit(1);
        move.push_back(Time([&] { return MoveFileRetry(moving, target, 2); }));
        ::unlink(target.c_str());
        if (!RunCp(source, moving))
            std::exit(1);
        mv.push_back(Time([&] { return RunTool({"mv", "-n", moving, target}); }));
        ::unlink(target.c_str());
    }
    const double c = Median(cp), y = Median(copy), m = Median(move), v = Median(mv);
    // A move also deletes its source, which cp does not: mv is shown beside it.
    std::printf("%-14s cp %6.3f s | CopyFileRetry %6.3f s, ratio %.2f | MoveFileRetry %6.3f s, ratio %.2f"
                " | mv %6.3f s, move/mv %.2f\n",
                label, c, y, y / c, m, m / c, v, v > 0 ? m / v : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    std::string disk = ".", tmpfs = "/dev/shm";
    long mib = 1024;
    int rounds = 3;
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
    const std::string onTmpfs = tmpfs + "/bench-source.bin";
    const std::string onDisk = disk + "/bench-source.bin";
    std::printf("file of %ld MiB, %d rounds, median times\n", mib, rounds);
    if (!MakeSource(onTmpfs, mib) || !MakeSource(onDisk, mib)) {
        std::fprintf(stderr, "cannot write the source files\n");
        return 1;
    }
    Bench("tmpfs to disk", onTmpfs, disk, rounds);
    Bench("disk to disk", onDisk, disk, rounds);
    ::unlink(onTmpfs.c_str());
    ::unlink(onDisk.c_str());
    return 0;
}

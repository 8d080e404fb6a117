// Probes each file named on the command line through libvidsonde.so, loaded
// with dlopen as the console loads it, for a number of rounds, and prints the
// files per second of the GetFileInfoAuto calls alone.
//
// With --per-file it prints instead, for each file, the fastest and the median
// time of one call in microseconds, a TAB and the file's path. With --against
// BASELINE (a libvidsonde.so of another build) it loads both libraries and
// calls them in turn on each file, so that the load of a shared machine falls
// on both alike, and prints for each file the fastest call of the baseline and
// of LIBRARY in microseconds, a TAB and the path.
//
//   bench_probe_loop LIBRARY ROUNDS [--per-file | --against BASELINE] FILE...
#include "probe/VidsondeApi.h"
#include "shared/LibraryHandle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One library, loaded and pointed at the INI files beside it.
struct Probe {
    LibraryHandle library;
    ProbeInfoFn probe = nullptr;

    bool Load(const char* path)
    {
        library = LibraryHandle(::dlopen(path, RTLD_NOW | RTLD_LOCAL));
        if (!library) {
            std::fprintf(stderr, "cannot load %s\n", path);
            return false;
        }
        const auto setPath = LibrarySymbol<SetPathFn>(library, "SetPath");
        probe = LibrarySymbol<ProbeInfoFn>(library, "GetFileInfoAuto");
        if (!setPath || !probe)
            return false;
        std::string folder = path;
        folder.erase(folder.rfind('/') + 1);
        setPath(folder.c_str());
        return true;
    }

    // The microseconds of one call.
    double Time(ProbeInfo& info, const char* file) const
    {
        const auto start = Clock::now();
        std::memset(&info, 0, sizeof(ProbeInfo));
        std::strncpy(info.path, file, sizeof info.path - 1);
        probe(&info);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_probe_loop LIBRARY ROUNDS [--per-file | --against BASELINE] FILE...\n");
        return 2;
    }
    Probe current;
    if (!current.Load(argv[1]))
        return 1;
    const int rounds = std::max(1, std::atoi(argv[2]));
    const bool perFile = std::strcmp(argv[3], "--per-file") == 0;
    const bool against = std::strcmp(argv[3], "--against") == 0 && argc > 4;
    Probe baseline;
    if (against && !baseline.Load(argv[4]))
        return 1;
    const int first = against ? 5 : perFile ? 4 : 3;
    auto info = std::make_unique<ProbeInfo>();

    if (perFile) {
        for (int i = first; i < argc; ++i) {
            std::vector<double> micros;
            for (int r = 0; r < rounds; ++r)
                micros.push_back(current.Time(*info, argv[i]));
            std::sort(micros.begin(), micros.end());
            std::printf("%.1f\t%.1f\t%s\n", micros.front(), micros[micros.size() / 2], argv[i]);
        }
        return 0;
    }
    if (against) {
        for (int i = first; i < argc; ++i) {
            double fastestBase = 1e300;
            double fastestHere = 1e300;
            for (int r = 0; r < rounds; ++r) {
                fastestBase = std::min(fastestBase, baseline.Time(*info, argv[i]));
                fastestHere = std::min(fastestHere, current.Time(*info, argv[i]));
            }
            std::printf("%.1f\t%.1f\t%s\n", fastestBase, fastestHere, argv[i]);
        }
        return 0;
    }

    long files = 0;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i = first; i < argc; ++i) {
            current.Time(*info, argv[i]);
            ++files;
        }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.1f\n", seconds > 0 ? files / seconds : 0.0);
    return 0;
}

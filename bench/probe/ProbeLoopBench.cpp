// Probes each file named on the command line through libvidsonde.so, loaded
// with dlopen as the console loads it, for a number of rounds, and prints the
// files per second of the GetFileInfoAuto calls alone.
//
//   bench_probe_loop LIBRARY ROUNDS FILE...
#include "probe/VidsondeApi.h"
#include "shared/LibraryHandle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_probe_loop LIBRARY ROUNDS FILE...\n");
        return 2;
    }
    LibraryHandle library(::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const auto setPath = LibrarySymbol<SetPathFn>(library, "SetPath");
    const auto probe = LibrarySymbol<ProbeInfoFn>(library, "GetFileInfoAuto");
    if (!setPath || !probe)
        return 1;
    std::string folder = argv[1];
    folder.erase(folder.rfind('/') + 1);
    setPath(folder.c_str());

    const int rounds = std::atoi(argv[2]);
    auto info = std::make_unique<ProbeInfo>();
    long files = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int i = 3; i < argc; ++i) {
            std::memset(info.get(), 0, sizeof(ProbeInfo));
            std::strncpy(info->path, argv[i], sizeof info->path - 1);
            probe(info.get());
            ++files;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", seconds > 0 ? files / seconds : 0.0);
    return 0;
}

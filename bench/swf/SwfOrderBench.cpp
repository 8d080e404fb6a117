// Reads every frame of an SWF file through a frame-source plug-in, first in
// order, then last frame first, each on a freshly opened file, and prints
// both times and their ratio: the cost of replaying the timeline to go back.
//   bench_swf PLUGIN FILE
#include "platform/programs/vfhost/VfapiPlugin.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Seconds to read frames `order` of the file; negative when a read failed.
double ReadFrames(const VfapiFunctionTable& fn, const char* path, const std::vector<uint32_t>& order)
{
    VfapiHandle handle = nullptr;
    if (fn.openFile(path, &handle) != kVfapiOk)
        return -1;
    VfapiVideoStreamInfo info{};
    info.size = sizeof info;
    fn.getStreamInfo(handle, 1, &info);
    std::vector<uint8_t> buffer(3 * static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height));
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (uint32_t frame : order) {
        VfapiReadRequest request{};
        request.size = sizeof request;
        request.frameLow = frame;
        request.buffer = buffer.data();
        request.pitch = 3 * info.width;
        ok = ok && fn.readData(handle, 1, &request) == kVfapiOk;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fn.closeFile(handle);
    return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: bench_swf PLUGIN FILE\n", stderr);
        return 2;
    }
    CVfapiPlugin plugin;
    std::string error;
    if (!plugin.Load(argv[1], error)) {
        std::fprintf(stderr, "bench_swf: %s\n", error.c_str());
        return 1;
    }
    const VfapiFunctionTable& fn = plugin.Functions();
    VfapiHandle handle = nullptr;
    if (fn.openFile(argv[2], &handle) != kVfapiOk) {
        std::fprintf(stderr, "bench_swf: the plug-in cannot open %s\n", argv[2]);
        return 1;
    }
    VfapiVideoStreamInfo info{};
    info.size = sizeof info;
    fn.getStreamInfo(handle, 1, &info);
    fn.closeFile(handle);
    std::vector<uint32_t> forward(info.lengthLow), backward(info.lengthLow);
    for (uint32_t i = 0; i < info.lengthLow; ++i) {
        forward[i] = i;
        backward[i] = info.lengthLow - 1 - i;
    }
    const double inOrder = ReadFrames(fn, argv[2], forward);
    const double lastFirst = ReadFrames(fn, argv[2], backward);
    if (inOrder <= 0 || lastFirst <= 0) {
        std::fputs("bench_swf: a frame could not be read\n", stderr);
        return 1;
    }
    std::printf("in order:          %8.3f s  %8.1f frames/s\n", inOrder, info.lengthLow / inOrder);
    std::printf("last frame first:  %8.3f s  %8.1f frames/s\n", lastFirst, info.lengthLow / lastFirst);
    std::printf("ratio last first / in order: %.3f\n", lastFirst / inOrder);
    return 0;
}

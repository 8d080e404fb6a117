// libFuzzer target of the SWF plug-in. An input is an SWF file: its header is
// read as an open would (from a file in memory, through its /proc/self/fd
// path), then the renderer loads it, walks to its first frames, its last and
// back, and draws each into a small surface and through the frame copy.
#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/DibRenderer.h"
#include "plugins/swf/SwfMovie.h"
#include "plugins/swf/SwfSource.h"

#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Fontconfig loses a few bytes once per process while it reads its
// configuration, the first time an input lays out text in a device font.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

// A broken invariant aborts, naming its line.
void CheckAt(bool ok, int line)
{
    if (!ok) {
        std::fprintf(stderr, "swf_fuzz: check at line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

void ReadHeader(const uint8_t* data, std::size_t size)
{
    UniqueFd fd(::memfd_create("swf-fuzz", MFD_CLOEXEC));
    Check(static_cast<bool>(fd));
    Check(WriteAll(fd.get(), std::string_view(reinterpret_cast<const char*>(data), size)));
    CSwfSource source;
    if (source.ReadHeader("/proc/self/fd/" + std::to_string(fd.get()))) {
        Check(source.Width() >= 1 && source.Width() <= kMaxStageSide);
        Check(source.Height() >= 1 && source.Height() <= kMaxStageSide);
        Check(source.FrameRate() <= 0xFFFF && source.FrameCount() <= 0xFFFF);
    }
}

void Render(const uint8_t* data, std::size_t size)
{
    CSwfMovie movie;
    if (!movie.LoadBytes(std::vector<uint8_t>(data, data + size)))
        return;
    int32_t total = 0;
    Check(movie.TotalFrames(total) && total >= 0 && total <= 65536);
    CairoSurface surface = MakeImageSurface(CAIRO_FORMAT_RGB24, 48, 32);
    Check(static_cast<bool>(surface));
    CDibRenderer dib(13, 7);
    Check(dib.IsMade());
    std::vector<uint8_t> pixels(3 * 13 * 7);
    for (int32_t frame : {0, 1, 2, total - 1, 0}) {
        Check(movie.GotoFrame(frame));
        Check(total == 0 || movie.CurrentFrame() == (frame < total ? frame : total - 1));
        // Whatever cairo refuses draws nothing; the surface stays usable.
        Check(movie.Draw(surface.get()));
        Check(cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS);
    }
    // The frame copy, bottom-up.
    dib.Draw(movie, pixels.data() + 6 * 3 * 13, -3 * 13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ReadHeader(data, size);
    Render(data, size);
    return 0;
}

// libFuzzer target of the probe library. The first byte of an input picks a
// forced format code (or detection), so that every analyser is reached; the
// rest becomes a file in memory, probed by its /proc/self/fd path, and the
// record is rendered both ways. A broken invariant of the record aborts.
#include "probe/ProbeInfo.h"
#include "probe/VidsondeApi.h"

#include "shared/FileWrite.h"
#include "shared/TextConvert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 0 keeps what detection found; the rest force each analyser's code, the play
// lists and codes no analyser serves.
constexpr uint32_t kForcedCodes[] = {0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25, 26, 51, 52, 53,
                                     101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                                     116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 301, 306};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckText(const char* field, std::size_t size)
{
    const std::size_t n = ::strnlen(field, size);
    Check(n < size);
    Check(IsValidUtf8(std::string_view(field, n)));
}

void CheckRecord(const ProbeInfo& info)
{
    Check(info.videoCount >= 0 && info.videoCount <= kProbeVideoCapacity);
    Check(info.audioCount >= 0 && info.audioCount <= kProbeAudioCapacity);
    Check(info.extraCount >= 0 && info.extraCount <= kProbeExtraCapacity);
    CheckText(info.container, sizeof info.container);
    CheckText(info.message, sizeof info.message);
    for (int i = 0; i < info.videoCount; ++i)
        CheckText(info.video[i], kProbeTextSize);
    for (int i = 0; i < info.audioCount; ++i)
        CheckText(info.audio[i], kProbeTextSize);
    for (int i = 0; i < info.extraCount; ++i)
        CheckText(info.extra[i], kProbeTextSize);
    Check(info.duration == -1.0 || (std::isfinite(info.duration) && info.duration >= 0.0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The shipped templates, so that the analysers' lookups and replacements run too.
    SetPath(QZ_RESOURCES_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t forced = kForcedCodes[data[0] % std::size(kForcedCodes)];
    const int fd = ::memfd_create("probe-input", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    // What could not be written is simply not part of the input.
    WriteAll(fd, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    ProbeInfo info{};
    std::memcpy(info.path, path.c_str(), path.size() + 1);
    GetFileFormat(&info);
    if (forced != 0)
        info.format = forced;
    GetFileInfo(&info);
    ::close(fd);
    CheckRecord(info);

    std::vector<char> text(16384, '\0');
    ConvertOne(&info, text.data());
    Check(text.back() == '\0' && IsValidUtf8(text.data()));
    std::fill(text.begin(), text.end(), '\0');
    ConvertFull(&info, text.data());
    Check(text.back() == '\0' && IsValidUtf8(text.data()));
    return 0;
}

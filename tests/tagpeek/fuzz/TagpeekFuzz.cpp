// libFuzzer target for tagpeek's reader: each input becomes an in-memory file,
// read by its /proc/self/fd path exactly as tagpeek reads a path, cover
// included, then written as a fields block. A text that is not UTF-8 is a finding.
#include "tools/tagpeek/ReadMusicTags.h"
#include "tools/tagpeek/TagFieldsBlock.h"

#include "shared/FileWrite.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UniqueFd fd(::memfd_create("tagpeek-fuzz", MFD_CLOEXEC));
    if (!fd)
        return 0;
    if (!WriteAll(fd.get(), std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
    if (const auto tags = ReadMusicTags(path, true)) {
        const std::string block = MakeTagFieldsBlock(*tags);
        if (!IsValidUtf8(block))
            __builtin_trap();
    }
    return 0;
}

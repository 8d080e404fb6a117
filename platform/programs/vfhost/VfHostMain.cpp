// vfhost: runs a frame-source plug-in on one file.
//   vfhost PLUGIN FILE [-f FIRST[-LAST]] [-p PITCH] [-o PATTERN]
// Loads the plug-in, opens FILE through it and prints one line: "width
// height rate scale length bits". With -f or -o it reads frames FIRST to
// LAST (every frame by default) into a buffer whose rows are PITCH bytes
// apart (3 × width by default; negative: a bottom-up buffer) and, with -o,
// writes each as a PPM picture to PATTERN, where "%d" (or "%0Nd") stands for
// the frame number and "%%" for "%". Exit 0; 1 when the plug-in cannot be
// used, refuses the file or a frame, or a picture cannot be written; 2 for a
// bad command line.
#include "platform/programs/vfhost/VfapiPlugin.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    std::string plugin;
    std::string file;
    bool hasRange = false;
    uint32_t first = 0;
    uint32_t last = 0;
    std::optional<int32_t> pitch;
    std::optional<std::string> pattern;
};

template <class T>
bool ParseNumber(std::string_view text, T& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseRange(std::string_view text, Options& o)
{
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!ParseNumber(text, o.first))
            return false;
        o.last = o.first;
    } else if (!ParseNumber(text.substr(0, dash), o.first) || !ParseNumber(text.substr(dash + 1), o.last) ||
               o.last < o.first) {
        return false;
    }
    o.hasRange = true;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-f" || arg == "-p" || arg == "-o") {
            if (i + 1 >= argc)
                return false;
            const std::string_view value(argv[++i]);
            if (arg == "-f") {
                if (o.hasRange || !ParseRange(value, o))
                    return false;
            } else if (arg == "-p") {
                int32_t pitch = 0;
                if (o.pitch || !ParseNumber(value, pitch))
                    return false;
                o.pitch = pitch;
            } else {
                if (o.pattern || value.empty())
                    return false;
                o.pattern = std::string(value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2)
        return false;
    o.plugin = positional[0];
    o.file = positional[1];
    return true;
}

// The pattern with its "%d" or "%0Nd" replaced by the frame number and "%%"
// by "%". The pattern is never handed to a formatting function.
std::string FrameFileName(const std::string& pattern, uint32_t frame)
{
    std::string out;
    bool replaced = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t width = 0;
        std::size_t j = i + 1;
        if (j + 1 < pattern.size() && pattern[j] == '0' && pattern[j + 1] >= '1' && pattern[j + 1] <= '9') {
            width = static_cast<std::size_t>(pattern[j + 1] - '0');
            j += 2;
        }
        if (!replaced && j < pattern.size() && pattern[j] == 'd') {
            std::string number = std::to_string(frame);
            if (number.size() < width)
                number.insert(0, width - number.size(), '0');
            out += number;
            replaced = true;
            i = j;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

// Writes the rows the plug-in filled as a binary PPM, top row first.
bool WritePpm(const std::string& path, const std::vector<const uint8_t*>& rows, int width)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "P6\n" << width << ' ' << rows.size() << "\n255\n";
    std::vector<char> line(3 * static_cast<std::size_t>(width));
    for (const uint8_t* row : rows) {
        for (int x = 0; x < width; ++x) {
            line[3 * x] = static_cast<char>(row[3 * x + 2]);
            line[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
            line[3 * x + 2] = static_cast<char>(row[3 * x]);
        }
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    out.close();
    return !out.fail();
}

void PrintUsage()
{
    std::fputs("usage: vfhost PLUGIN FILE [-f FIRST[-LAST]] [-p PITCH] [-o PATTERN]\n", stderr);
}

// The open file, closed through the plug-in on every path.
class OpenFile {
public:
    OpenFile(const VfapiFunctionTable& functions, VfapiHandle handle) : m_functions(functions), m_handle(handle) {}
    ~OpenFile() { m_functions.closeFile(m_handle); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    VfapiHandle get() const { return m_handle; }

private:
    const VfapiFunctionTable& m_functions;
    VfapiHandle m_handle;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        PrintUsage();
        return 2;
    }
    CVfapiPlugin plugin;
    std::string error;
    if (!plugin.Load(o.plugin, error)) {
        std::fprintf(stderr, "vfhost: %s\n", error.c_str());
        return 1;
    }
    const VfapiFunctionTable& fn = plugin.Functions();
    VfapiHandle handle = nullptr;
    if (fn.openFile(o.file.c_str(), &handle) != kVfapiOk) {
        std::fprintf(stderr, "vfhost: the plug-in cannot open %s\n", o.file.c_str());
        return 1;
    }
    OpenFile file(fn, handle);
    VfapiFileInfo fileInfo{};
    fileInfo.size = sizeof fileInfo;
    VfapiVideoStreamInfo stream{};
    stream.size = sizeof stream;
    if (fn.getFileInfo(file.get(), &fileInfo) != kVfapiOk || fileInfo.streams < 1 ||
        fn.getStreamInfo(file.get(), 1, &stream) != kVfapiOk || stream.width < 1 || stream.height < 1) {
        std::fprintf(stderr, "vfhost: the plug-in gives no video stream for %s\n", o.file.c_str());
        return 1;
    }
    const uint64_t length = (uint64_t{stream.lengthHigh} << 32) | stream.lengthLow;
    std::printf("%d %d %" PRIu32 " %" PRIu32 " %" PRIu64 " %" PRIu32 "\n", stream.width, stream.height, stream.rate,
                stream.scale, length, stream.bitsPerPixel);
    std::fflush(stdout);
    if (!o.hasRange && !o.pattern)
        return 0;
    if (!o.hasRange) {
        if (length == 0)
            return 0;
        o.first = 0;
        o.last = static_cast<uint32_t>(std::min<uint64_t>(length - 1, UINT32_MAX));
    }

    // The buffer holds `height` rows `pitch` bytes apart, the last row only
    // its pixels; with a negative pitch the plug-in is given its last row.
    const int width = stream.width;
    const int height = stream.height;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    const int32_t pitch = o.pitch.value_or(static_cast<int32_t>(rowBytes));
    const std::size_t step = static_cast<std::size_t>(pitch < 0 ? -int64_t{pitch} : pitch);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(height - 1) * step + rowBytes);
    uint8_t* first = pitch < 0 ? buffer.data() + static_cast<std::size_t>(height - 1) * step : buffer.data();
    std::vector<const uint8_t*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = first + static_cast<std::ptrdiff_t>(y) * pitch;

    for (uint64_t frame = o.first; frame <= o.last; ++frame) {
        VfapiReadRequest request{};
        request.size = sizeof request;
        request.frameLow = static_cast<uint32_t>(frame);
        request.buffer = first;
        request.pitch = pitch;
        if (fn.readData(file.get(), 1, &request) != kVfapiOk) {
            std::fprintf(stderr, "vfhost: the plug-in cannot read frame %" PRIu64 "\n", frame);
            return 1;
        }
        if (o.pattern) {
            const std::string name = FrameFileName(*o.pattern, static_cast<uint32_t>(frame));
            if (!WritePpm(name, rows, width)) {
                std::fprintf(stderr, "vfhost: cannot write %s\n", name.c_str());
                return 1;
            }
        }
    }
    return 0;
}

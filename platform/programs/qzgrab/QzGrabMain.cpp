// qzgrab: captures frames of a video into a thumbnail sheet.
//   qzgrab [-d] -q Q -c C -r R -w W -h H -n N <input> -o <sheet>
// Cell i of the C × R cells shows the frame on screen at the middle of the i-th
// of C × R equal slices of the video (with -d at a random time inside the
// slice), and its value is that frame's own time in whole seconds. Exit 0 with
// a sheet written, 1 without one, 2 for a bad command line.
#include "platform/programs/qzgrab/FrameGrabber.h"
#include "shared/ThumbImage.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace {

// More cells than any sheet a skin asks for; a bound on the work one run does.
constexpr long kMaxCells = 10000;

struct Options {
    bool random = false;
    long quality = 90;
    long columns = 0;
    long rows = 0;
    long width = 0;
    long height = 0;
    std::string input;
    std::string output;
};

bool ParseNumber(const char* text, long low, long high, long& out)
{
    const std::string_view s(text);
    long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    long window = 0;  // the caller's window for progress records; there are none to send
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        auto value = [&](long low, long high, long& out) {
            return i + 1 < argc && ParseNumber(argv[++i], low, high, out);
        };
        if (arg == "-d") {
            o.random = true;
        } else if (arg == "-q") {
            if (!value(0, 100, o.quality))
                return false;
        } else if (arg == "-c") {
            if (!value(1, CThumImage::kMaxGridSide, o.columns))
                return false;
        } else if (arg == "-r") {
            if (!value(1, CThumImage::kMaxGridSide, o.rows))
                return false;
        } else if (arg == "-w") {
            if (!value(1, CThumImage::kMaxGridSide, o.width))
                return false;
        } else if (arg == "-h") {
            if (!value(1, CThumImage::kMaxGridSide, o.height))
                return false;
        } else if (arg == "-n") {
            if (!value(LONG_MIN, LONG_MAX, window))
                return false;
        } else if (arg == "-o") {
            if (i + 1 >= argc || !o.output.empty())
                return false;
            o.output = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            if (!o.input.empty())
                return false;
            o.input = argv[i];
        }
    }
    return !o.input.empty() && !o.output.empty() && o.columns > 0 && o.rows > 0 && o.width > 0 &&
           o.height > 0 && o.columns * o.rows <= kMaxCells && o.columns * o.width <= CThumImage::kMaxGridSide &&
           o.rows * o.height <= CThumImage::kMaxGridSide;
}

bool EndsWithIgnoringCase(const std::string& text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fputs("使い方: qzgrab [-d] -q 品質 -c 列数 -r 行数 -w 幅 -h 高さ -n 0 入力 -o シート\n", stderr);
        return 2;
    }
    if (EndsWithIgnoringCase(o.input, ".avs")) {
        std::fprintf(stderr, "AviSynthスクリプトは実行できません: %s\n", o.input.c_str());
        return 1;
    }
    av_log_set_level(AV_LOG_FATAL);

    FrameGrabber grabber;
    std::string error;
    if (!grabber.Open(o.input, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const int columns = static_cast<int>(o.columns), rows = static_cast<int>(o.rows);
    const int width = static_cast<int>(o.width), height = static_cast<int>(o.height);
    const int cells = columns * rows;
    const double duration = grabber.GetDuration();
    std::mt19937 random(std::random_device{}());
    CThumImage sheet(width, height, columns, rows);
    int filled = 0;
    for (int i = 0; i < cells; ++i) {
        const double start = duration * i / cells;
        const double end = duration * (i + 1) / cells;
        double target = (start + end) / 2;
        if (o.random) {
            // The frame on screen at a time began at most one frame before it:
            // a time one frame or more into the slice keeps that frame inside it.
            const double frame = grabber.GetFrameDuration();
            if (end - start > frame) {
                const double share = std::uniform_real_distribution<double>(0.0, 1.0)(random);
                target = start + frame + share * (end - start - frame);
            }
        }
        FrameGrabber::Grabbed grabbed;
        // Without a known length only the first cell can be placed in time.
        const bool ok = (duration > 0 || i == 0) && grabber.Grab(target, width, height, grabbed);
        const double seconds = ok ? grabbed.seconds : target;
        const auto value = static_cast<int32_t>(std::clamp(std::floor(seconds), 0.0, 2147483647.0));
        if (ok)
            ++filled;
        sheet.AddCell(ok ? std::move(grabbed.picture) : nullptr, i % columns * width, i / columns * height, value);
    }
    if (filled == 0) {
        std::fprintf(stderr, "フレームを取り出せませんでした: %s\n", o.input.c_str());
        return 1;
    }
    if (!sheet.Save(o.output, static_cast<int>(o.quality))) {
        std::fprintf(stderr, "%s\n", sheet.GetErrorText().c_str());
        return 1;
    }
    return 0;
}

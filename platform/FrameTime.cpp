#include "platform/FrameTime.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <limits>
#include <memory>

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

bool IsUsableRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

std::int32_t Clamp(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// frame x 1000 x den / num without overflow: a product beyond 64 bits is
// beyond int32 after the division too, so it clamps.
std::int32_t FrameToMs(std::int64_t frame, AVRational rate)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(frame, std::int64_t{1000} * rate.den, &product))
        return frame < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return Clamp(product / rate.num);
}

}  // namespace

std::int32_t GetFrameTimeMs(const std::string& path, std::int64_t frame)
{
    // Only a regular file is opened: a FIFO would block, a device could be anything.
    struct stat info {};
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return -1;

    // The file protocol only, so that no name is read as a network address or
    // as a list of other files.
    AVDictionary* rawOptions = nullptr;
    if (av_dict_set(&rawOptions, "protocol_whitelist", "file", 0) < 0) {
        av_dict_free(&rawOptions);
        return -1;
    }
    std::unique_ptr<AVDictionary, DictionaryFreer> options(rawOptions);
    AVFormatContext* rawContext = nullptr;
    rawOptions = options.release();
    const int opened = avformat_open_input(&rawContext, ("file:" + path).c_str(), nullptr, &rawOptions);
    options.reset(rawOptions);
    if (opened < 0)
        return -1;
    const std::unique_ptr<AVFormatContext, InputCloser> context(rawContext);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return -1;
    const AVStream* stream = context->streams[index];
    // A cover picture is a video stream of one frame, not a video.
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
        return -1;
    if (IsUsableRate(stream->avg_frame_rate))
        return FrameToMs(frame, stream->avg_frame_rate);
    if (IsUsableRate(stream->r_frame_rate))
        return FrameToMs(frame, stream->r_frame_rate);
    return -1;
}

#include "plugins/swf/SwfVideoDecoder.h"

#include "plugins/swf/SwfBitmap.h"
#include "platform/programs/qzgrab/FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The pictures kept from one run going back, together.
constexpr std::size_t kMaxRunBytes = std::size_t{32} << 20;
// The largest picture a stream may have: the decoder refuses larger ones
// before it allocates for them.
constexpr int64_t kMaxVideoPixels = int64_t{4096} * 4096;

AVCodecID CodecIdOf(uint8_t codec)
{
    switch (codec) {
    case SwfVideoStream::kSorensonH263:
        return AV_CODEC_ID_FLV1;
    case SwfVideoStream::kScreenVideo:
        return AV_CODEC_ID_FLASHSV;
    case SwfVideoStream::kVp6:
        return AV_CODEC_ID_VP6F;
    case SwfVideoStream::kVp6Alpha:
        return AV_CODEC_ID_VP6A;
    case SwfVideoStream::kScreenVideo2:
        return AV_CODEC_ID_FLASHSV2;
    default:
        return AV_CODEC_ID_NONE;
    }
}

bool HasAlpha(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

}  // namespace

struct CSwfVideoDecoder::Codec {
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
    FramePtr lastGood;  // the last picture the decoder gave
    SwsContextPtr scaler;
    std::vector<uint8_t> scaled;  // the scaler's rows
    std::vector<uint8_t> padded;  // a frame's data with the decoder's padding after it
};

CSwfVideoDecoder::CSwfVideoDecoder(const SwfVideoStream& stream) : m_stream(stream) {}
CSwfVideoDecoder::~CSwfVideoDecoder() = default;

bool CSwfVideoDecoder::Open()
{
    if (m_codec)
        return true;
    if (m_failed)
        return false;
    m_failed = true;
    const AVCodec* decoder = avcodec_find_decoder(CodecIdOf(m_stream.codec));
    if (decoder == nullptr)
        return false;
    auto codec = std::make_unique<Codec>();
    codec->context.reset(avcodec_alloc_context3(decoder));
    codec->frame.reset(av_frame_alloc());
    codec->packet.reset(av_packet_alloc());
    codec->lastGood.reset(av_frame_alloc());
    if (!codec->context || !codec->frame || !codec->packet || !codec->lastGood)
        return false;
    AVCodecContext* c = codec->context.get();
    c->thread_count = 1;
    c->max_pixels = kMaxVideoPixels;
    c->width = m_stream.width;
    c->height = m_stream.height;
    // Deblocking switched off by the stream: the loop filter is skipped
    // where the decoder has one.
    if (m_stream.deblocking == 1)
        c->skip_loop_filter = AVDISCARD_ALL;
    if (avcodec_open2(c, decoder, nullptr) < 0)
        return false;
    m_codec = std::move(codec);
    m_failed = false;
    return true;
}

bool CSwfVideoDecoder::DecodeNext(uint32_t frame)
{
    m_next = int64_t{frame} + 1;
    const SwfBytes data = frame < m_stream.frames.size() ? m_stream.frames[frame] : SwfBytes{};
    if (data.empty())
        return false;
    Codec& codec = *m_codec;
    codec.padded.assign(data.begin(), data.end());
    codec.padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* packet = codec.packet.get();
    av_packet_unref(packet);
    packet->data = codec.padded.data();
    packet->size = static_cast<int>(data.size());
    packet->pts = frame;
    if (avcodec_send_packet(codec.context.get(), packet) < 0)
        return false;
    AVFrame* picture = codec.frame.get();
    if (avcodec_receive_frame(codec.context.get(), picture) < 0)
        return false;
    if (picture->width < 1 || picture->height < 1 || picture->width > kMaxBitmapSide ||
        picture->height > kMaxBitmapSide) {
        av_frame_unref(picture);
        return false;
    }
    av_frame_unref(codec.lastGood.get());
    av_frame_move_ref(codec.lastGood.get(), picture);
    return true;
}

CairoSurface CSwfVideoDecoder::ConvertLastGood()
{
    Codec& codec = *m_codec;
    const AVFrame* picture = codec.lastGood.get();
    const int width = picture->width;
    const int height = picture->height;
    if (picture->data[0] == nullptr || width < 1 || height < 1)
        return nullptr;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    codec.scaler.reset(sws_getCachedContext(codec.scaler.release(), width, height, format, width, height,
                                            AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    CairoSurface surface = MakeImageSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!codec.scaler || !surface)
        return nullptr;
    // The scaler may write whole vectors past a row's last pixel: it writes
    // into rows of its own with room after them, which are then copied.
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    const std::size_t scaledStride = (rowBytes + 63) / 64 * 64 + 64;
    codec.scaled.resize(scaledStride * static_cast<std::size_t>(height) + 64);
    uint8_t* scaled[4] = {codec.scaled.data(), nullptr, nullptr, nullptr};
    const int scaledStrides[4] = {static_cast<int>(scaledStride), 0, 0, 0};
    sws_scale(codec.scaler.get(), picture->data, picture->linesize, 0, height, scaled, scaledStrides);
    cairo_surface_flush(surface.get());
    uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    const bool alpha = HasAlpha(format);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<std::size_t>(y) * stride;
        std::memcpy(p, codec.scaled.data() + static_cast<std::size_t>(y) * scaledStride, rowBytes);
        for (int x = 0; x < width; ++x, p += 4) {
            if (!alpha) {
                p[3] = 255;
                continue;
            }
            // Cairo's pixels are premultiplied.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

cairo_surface_t* CSwfVideoDecoder::Frame(uint32_t frame)
{
    const std::size_t count = m_stream.frames.size();
    if (count == 0)
        return nullptr;
    // A frame not stored shows the last stored one before it.
    uint32_t target = static_cast<uint32_t>(std::min<std::size_t>(frame, count - 1));
    while (target > 0 && m_stream.frames[target].empty())
        --target;
    if (m_pictureFrame == target)
        return m_picture.get();
    if (auto it = m_run.find(target); it != m_run.end()) {
        // A picture of the last run: it becomes the one shown; what follows
        // it in the run is kept for reading on backwards.
        m_picture = std::move(it->second);
        m_runBytes -= SurfaceBytes(m_picture.get());
        m_pictureFrame = target;
        m_run.erase(it, m_run.end());
        return m_picture.get();
    }
    if (!Open())
        return nullptr;
    // On from the frame the decoder expects, unless a key frame lies between
    // it and the target (or the target is behind): then from that key frame.
    uint32_t start = target;
    while (start > 0 && !IsSwfVideoKeyFrame(m_stream.codec, m_stream.frames[start]))
        --start;
    const bool goingOn = m_next >= 0 && m_next <= int64_t{target} && m_next > int64_t{start};
    const bool back = m_pictureFrame > int64_t{target};
    if (goingOn) {
        start = static_cast<uint32_t>(m_next);
    } else {
        avcodec_flush_buffers(m_codec->context.get());
        m_next = -1;
    }
    m_run.clear();
    m_runBytes = 0;
    bool decoded = false;  // a picture came in this run
    for (uint32_t f = start; f <= target; ++f) {
        if (!DecodeNext(f))
            continue;
        decoded = true;
        if (f == target) {
            m_picture = ConvertLastGood();
            m_pictureFrame = target;
        } else if (back && m_runBytes < kMaxRunBytes) {
            // Kept for the frames asked for next when reading backwards.
            CairoSurface surface = ConvertLastGood();
            m_runBytes += SurfaceBytes(surface.get());
            m_run[f] = std::move(surface);
        }
    }
    // A frame that failed to decode shows the last picture that did.
    if (m_pictureFrame != target) {
        if (decoded)
            m_picture = ConvertLastGood();
        m_pictureFrame = target;
    }
    return m_picture.get();
}

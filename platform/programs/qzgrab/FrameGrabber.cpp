#include "platform/programs/qzgrab/FrameGrabber.h"

#include "shared/FileStatus.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Decoding errors in a row after which a stream is taken as undecodable.
constexpr int kMaxErrorsInRow = 500;
constexpr int kDecoderThreads = 4;
// Decoding on over this much is cheaper than a seek even before key frames were seen.
constexpr double kMinDecodeOnSeconds = 1.0;
// Frames that no other frame refers to are left undecoded up to this many
// frames before a target, well clear of the frame on screen at it.
constexpr int kSkipMarginFrames = 3;
// Seconds before the stream's start that a seek to the start asks for.
constexpr double kStartSeekMargin = 10.0;
// Times in ticks are kept far from the ends of the 64-bit range.
constexpr double kTickBound = 1e18;

// Whether decoding can start at the frame: a key frame, or a picture coded on
// its own (some streams mark only their first picture as key).
bool IsKeyFrame(const AVFrame& frame)
{
#ifdef AV_FRAME_FLAG_KEY
    const bool key = (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
    const bool key = frame.key_frame != 0;
#endif
    return key || frame.pict_type == AV_PICTURE_TYPE_I;
}

}  // namespace

bool FrameGrabber::Open(const std::string& path, std::string& error)
{
    // Only regular files: a FIFO or device would block the reader or never end.
    if (!PathIsFile(path)) {
        error = "ファイルを開けません: " + path;
        return false;
    }
    // The name is read as a local file whatever it looks like, and nothing in
    // the file may make the reader open another protocol (playlists, references).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = "動画として読めません: " + path;
        return false;
    }
    m_format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        error = "ストリーム情報を読めません: " + path;
        return false;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* s = raw->streams[i];
        if (!m_stream && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            m_stream = s;
        else
            s->discard = AVDISCARD_ALL;
    }
    if (!m_stream) {
        error = "映像ストリームがありません: " + path;
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
    m_codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar) < 0) {
        error = "映像のデコーダーがありません: " + path;
        return false;
    }
    // Most of the work is decoding forward from a keyframe, which frame threads
    // spread over the cores; a few are enough.
    m_codec->thread_count = kDecoderThreads;
    m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(m_codec.get(), decoder, nullptr) < 0) {
        error = "映像のデコーダーを開けません: " + path;
        return false;
    }
    m_frame.reset(av_frame_alloc());
    m_shown.reset(av_frame_alloc());
    m_ahead.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_frame || !m_shown || !m_ahead || !m_packet) {
        error = "メモリが足りません";
        return false;
    }

    m_timeBase = m_stream->time_base;
    m_startTime = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
    const bool timed = m_timeBase.num > 0 && m_timeBase.den > 0;
    double duration = 0;
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0 && timed)
        duration = static_cast<double>(m_stream->duration) * m_timeBase.num / m_timeBase.den;
    else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0)
        duration = static_cast<double>(raw->duration) / AV_TIME_BASE;
    m_duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    AVRational rate = m_stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = m_stream->r_frame_rate;
    const bool rated = rate.num > 0 && rate.den > 0;
    m_frameDuration = rated ? av_q2d(av_inv_q(rate)) : 0;
    m_frameTicks = rated && timed ? av_rescale_q(1, av_inv_q(rate), m_timeBase) : 0;
    return true;
}

bool FrameGrabber::Grab(double target, int cellWidth, int cellHeight, Grabbed& out)
{
    if (m_timeBase.num <= 0 || m_timeBase.den <= 0 || !std::isfinite(target))
        return false;
    if (ShouldDecodeOn(target)) {
        DecodeUpTo(target);
    } else {
        // Seek to the key frame at or before the target. When the first usable
        // frame after the landing already lies after the target (the demuxer
        // landed inside a group of pictures whose key frame it could not see,
        // or the decoder dropped frames it could not decode), go further back,
        // twice as far each time, down to the stream's start.
        double back = 0;
        for (;;) {
            const double from = target - back;
            if (!SeekTo(from)) {
                // The stream cannot seek: decode on from where the reader stands.
                if (!m_shown->buf[0] || SecondsOf(m_shownPts) <= target)
                    DecodeUpTo(target);
                break;
            }
            if (DecodeUpTo(target) == Outcome::Reached || m_fromStart)
                break;
            back = back > 0 ? 2 * back : DecodeOnSpan();
        }
    }
    // Before the first frame of the stream only the frame after the target is there.
    const bool shown = m_shown->buf[0] != nullptr;
    if (!shown && !m_ahead->buf[0])
        return false;
    out.picture = Fit(shown ? *m_shown : *m_ahead, cellWidth, cellHeight);
    out.seconds = SecondsOf(shown ? m_shownPts : m_aheadPts);
    return out.picture != nullptr;
}

bool FrameGrabber::ShouldDecodeOn(double target) const
{
    // Decoding on finds the frame at the target only when the decoder holds a
    // frame at or before it, or reads from the stream's start and has not yet
    // passed a target.
    const bool shownBefore = m_shown->buf[0] && SecondsOf(m_shownPts) <= target;
    if (!shownBefore && !(m_fromStart && !m_shown->buf[0]))
        return false;
    if (m_inputDone || (m_ahead->buf[0] && SecondsOf(m_aheadPts) > target))
        return true;  // the frames held already answer
    const double reached = m_lastPts != AV_NOPTS_VALUE ? SecondsOf(m_lastPts) : 0;
    if (target - reached <= DecodeOnSpan())
        return true;
    // The demuxer's index may know that no key frame lies between, so that a
    // seek would land where the decoder already stands or before.
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(m_stream, TicksOf(target), AVSEEK_FLAG_BACKWARD);
    return key && m_lastPts != AV_NOPTS_VALUE && key->timestamp <= m_lastPts;
}

bool FrameGrabber::SeekTo(double seconds)
{
    bool toStart = seconds <= 0;
    // A reader that has not started stands at the beginning already; streams
    // without time stamps (raw elementary streams) could not seek there anyway.
    if (!(toStart && !m_started)) {
        AVFormatContext* format = m_format.get();
        const int stream = m_stream->index;
        bool sought = !toStart && av_seek_frame(format, stream, TicksOf(seconds), AVSEEK_FLAG_BACKWARD) >= 0;
        if (!sought) {
            // Some demuxers seek on decoding times, which begin before the first
            // frame's own time, so the start is asked for well before it; others
            // refuse times before their first entry and get the start itself.
            toStart = true;
            sought = av_seek_frame(format, stream, TicksOf(-kStartSeekMargin), AVSEEK_FLAG_BACKWARD) >= 0 ||
                     av_seek_frame(format, stream, m_startTime, AVSEEK_FLAG_BACKWARD) >= 0;
        }
        if (!sought)
            return false;
        avcodec_flush_buffers(m_codec.get());
    }
    av_frame_unref(m_shown.get());
    av_frame_unref(m_ahead.get());
    m_shownPts = m_aheadPts = m_lastPts = m_lastKeyPts = AV_NOPTS_VALUE;
    m_inputDone = false;
    // Only from the stream's start is every frame the decoder gives sound; after
    // a seek, frames before the first key frame may be built on missing ones.
    m_fromStart = m_synced = toStart;
    return true;
}

FrameGrabber::Outcome FrameGrabber::DecodeUpTo(double target)
{
    // Frames shown well before the target are never taken, so the decoder may
    // leave out those that no other frame refers to.
    const int64_t skipBefore =
        m_frameTicks > 0 ? TicksOf(target) - kSkipMarginFrames * m_frameTicks : AV_NOPTS_VALUE;
    if (m_ahead->buf[0]) {
        if (SecondsOf(m_aheadPts) > target)
            return m_shown->buf[0] ? Outcome::Reached : Outcome::Late;
        av_frame_unref(m_shown.get());
        av_frame_move_ref(m_shown.get(), m_ahead.get());
        m_shownPts = std::exchange(m_aheadPts, AV_NOPTS_VALUE);
    }
    for (;;) {
        if (NextFrame(skipBefore) != Step::Frame)
            return m_shown->buf[0] ? Outcome::Reached : Outcome::Nothing;
        int64_t pts = 0;
        if (!Place(*m_frame, pts)) {
            av_frame_unref(m_frame.get());
            continue;
        }
        if (SecondsOf(pts) <= target) {
            av_frame_unref(m_shown.get());
            av_frame_move_ref(m_shown.get(), m_frame.get());
            m_shownPts = pts;
            continue;
        }
        av_frame_move_ref(m_ahead.get(), m_frame.get());
        m_aheadPts = pts;
        return m_shown->buf[0] ? Outcome::Reached : Outcome::Late;
    }
}

FrameGrabber::Step FrameGrabber::NextFrame(int64_t skipBefore)
{
    int errors = 0;
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0)
            return Step::Frame;
        if (received == AVERROR_EOF)
            return Step::End;
        if (received != AVERROR(EAGAIN) && ++errors > kMaxErrorsInRow)
            return Step::Failed;
        if (m_inputDone)
            return Step::End;
        for (;;) {
            if (av_read_frame(m_format.get(), m_packet.get()) < 0) {
                // The end of the stream: the decoder gives out the frames it still holds.
                avcodec_send_packet(m_codec.get(), nullptr);
                m_inputDone = true;
                break;
            }
            m_started = true;
            if (m_packet->stream_index != m_stream->index) {
                av_packet_unref(m_packet.get());
                continue;
            }
            m_codec->skip_frame = skipBefore != AV_NOPTS_VALUE && m_packet->pts != AV_NOPTS_VALUE &&
                                          m_packet->pts < skipBefore
                                      ? AVDISCARD_NONREF
                                      : AVDISCARD_DEFAULT;
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            if (sent == 0 || sent == AVERROR(EAGAIN))
                break;
            if (++errors > kMaxErrorsInRow)  // damaged packets are skipped, up to a point
                return Step::Failed;
        }
    }
}

bool FrameGrabber::Place(const AVFrame& frame, int64_t& pts)
{
    const bool key = IsKeyFrame(frame);
    if (!m_synced) {
        if (!key)
            return false;
        m_synced = true;
    }
    pts = frame.best_effort_timestamp;
    if (m_lastPts != AV_NOPTS_VALUE) {
        // A frame without a time (the last one a decoder gives out at the end,
        // often), or with one that does not follow the frame before it (a
        // muxer's slip), is taken as shown one frame after that one.
        if (pts == AV_NOPTS_VALUE || pts <= m_lastPts)
            pts = m_lastPts + m_frameTicks;
    } else if (pts == AV_NOPTS_VALUE) {
        // Only at the stream's start is the place of an untimed frame known.
        if (!m_fromStart)
            return false;
        pts = m_startTime;
    }
    m_lastPts = pts;
    if (key) {
        if (m_lastKeyPts != AV_NOPTS_VALUE && pts > m_lastKeyPts)
            m_keySpan = std::max(m_keySpan, pts - m_lastKeyPts);
        m_lastKeyPts = pts;
    }
    return true;
}

double FrameGrabber::SecondsOf(int64_t pts) const
{
    // Exact for whole seconds, so that a frame at 5 s is never counted as 4.999.
    return static_cast<double>(pts - m_startTime) * m_timeBase.num / m_timeBase.den;
}

int64_t FrameGrabber::TicksOf(double seconds) const
{
    const double ticks = std::clamp(seconds * m_timeBase.den / m_timeBase.num, -kTickBound, kTickBound);
    return m_startTime + static_cast<int64_t>(std::llround(ticks));
}

double FrameGrabber::DecodeOnSpan() const
{
    // A seek decodes from the key frame before the target, up to one gap between
    // key frames; decoding on over no more than that costs no more.
    return std::max(kMinDecodeOnSeconds, static_cast<double>(m_keySpan) * m_timeBase.num / m_timeBase.den);
}

std::unique_ptr<QzImage> FrameGrabber::Fit(const AVFrame& frame, int cellWidth, int cellHeight)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0)
        return nullptr;
    // Frames keep their display shape: stored width times the sample aspect ratio.
    const AVRational sar =
        av_guess_sample_aspect_ratio(m_format.get(), m_stream, const_cast<AVFrame*>(&frame));
    const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double displayWidth = frame.width * aspect;
    const double scale = std::min(cellWidth / displayWidth, static_cast<double>(cellHeight) / frame.height);
    const int width = std::clamp(static_cast<int>(std::lround(displayWidth * scale)), 1, cellWidth);
    const int height = std::clamp(static_cast<int>(std::lround(frame.height * scale)), 1, cellHeight);

    m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame.width, frame.height,
                                        static_cast<AVPixelFormat>(frame.format), width, height,
                                        AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
    if (!m_scaler)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return nullptr;
    // The picture is opaque whatever alpha the source carried.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] |= 0xff000000u;
    }
    auto cell = std::make_unique<QzImage>(QzImage::Black(cellWidth, cellHeight));
    if (!cell->IsValid())
        return nullptr;
    QzImage(image).DrawInto(*cell, (cellWidth - width) / 2, (cellHeight - height) / 2);
    return cell;
}

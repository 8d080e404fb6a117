#include "platform/programs/qzgrab/FrameGrabber.h"

#include "shared/FileStatus.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

// Decoding errors in a row after which a stream is taken as undecodable.
constexpr int kMaxErrorsInRow = 500;
constexpr int kDecoderThreads = 4;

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
    m_previous.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_frame || !m_previous || !m_packet) {
        error = "メモリが足りません";
        return false;
    }

    m_startTime = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
    const double timeBase = av_q2d(m_stream->time_base);
    double duration = 0;
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0 && timeBase > 0)
        duration = static_cast<double>(m_stream->duration) * timeBase;
    else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0)
        duration = static_cast<double>(raw->duration) / AV_TIME_BASE;
    m_duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    AVRational rate = m_stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = m_stream->r_frame_rate;
    m_frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
    return true;
}

void FrameGrabber::SeekTo(int64_t timestamp)
{
    // A reader that has not started stands at the beginning already; streams
    // without time stamps (raw elementary streams) could not seek there anyway.
    if (!m_started && timestamp <= m_startTime)
        return;
    if (!m_inputDone && m_lastPts != AV_NOPTS_VALUE && m_lastPts < timestamp) {
        // Decoding on is cheaper than a seek that would land on a keyframe the
        // decoder has already passed.
        const AVIndexEntry* key =
            avformat_index_get_entry_from_timestamp(m_stream, timestamp, AVSEEK_FLAG_BACKWARD);
        if (key && key->timestamp <= m_lastPts)
            return;
    }
    if (av_seek_frame(m_format.get(), m_stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return;  // unseekable: decode on from where the reader stands
    avcodec_flush_buffers(m_codec.get());
    av_frame_unref(m_previous.get());
    m_inputDone = false;
    m_lastPts = AV_NOPTS_VALUE;
}

FrameGrabber::Step FrameGrabber::NextFrame()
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
                avcodec_send_packet(m_codec.get(), nullptr);
                m_inputDone = true;
                break;
            }
            m_started = true;
            if (m_packet->stream_index != m_stream->index) {
                av_packet_unref(m_packet.get());
                continue;
            }
            // Frames shown well before the time asked for are never taken, so the
            // decoder may leave out those that no other frame refers to.
            m_codec->skip_frame = m_skipBefore != AV_NOPTS_VALUE && m_packet->pts != AV_NOPTS_VALUE &&
                                          m_packet->pts < m_skipBefore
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

double FrameGrabber::SecondsOf(const AVFrame& frame) const
{
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame.pts;
    if (pts == AV_NOPTS_VALUE)
        return NAN;
    return static_cast<double>(pts - m_startTime) * av_q2d(m_stream->time_base);
}

bool FrameGrabber::Grab(double target, double sliceStart, double sliceEnd, int cellWidth, int cellHeight,
                        Grabbed& out)
{
    const double timeBase = av_q2d(m_stream->time_base);
    if (!(timeBase > 0))
        return false;
    const int64_t timestamp = m_startTime + static_cast<int64_t>(std::llround(target / timeBase));
    SeekTo(timestamp);
    m_skipBefore = m_frameDuration > 0
                       ? timestamp - static_cast<int64_t>(std::llround(2 * m_frameDuration / timeBase))
                       : AV_NOPTS_VALUE;

    const AVFrame* chosen = nullptr;
    double chosenSeconds = 0;
    for (;;) {
        const Step step = NextFrame();
        if (step != Step::Frame) {
            // The stream ended (or broke) before the time: its last frame will do.
            if (m_previous->buf[0]) {
                chosen = m_previous.get();
                chosenSeconds = SecondsOf(*m_previous);
            }
            break;
        }
        double seconds = SecondsOf(*m_frame);
        if (std::isnan(seconds))
            seconds = target;  // a frame without time stamp counts as the one asked for
        if (m_frame->best_effort_timestamp != AV_NOPTS_VALUE)
            m_lastPts = m_frame->best_effort_timestamp;
        if (seconds + 1e-9 >= target) {
            const double previousSeconds = m_previous->buf[0] ? SecondsOf(*m_previous) : NAN;
            if (seconds >= sliceEnd && previousSeconds >= sliceStart) {
                chosen = m_previous.get();
                chosenSeconds = previousSeconds;
            } else {
                av_frame_unref(m_previous.get());
                av_frame_move_ref(m_previous.get(), m_frame.get());
                chosen = m_previous.get();
                chosenSeconds = seconds;
            }
            break;
        }
        av_frame_unref(m_previous.get());
        av_frame_move_ref(m_previous.get(), m_frame.get());
    }
    if (!chosen)
        return false;
    out.picture = Fit(*chosen, cellWidth, cellHeight);
    out.seconds = std::isnan(chosenSeconds) ? target : chosenSeconds;
    return out.picture != nullptr;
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

// Reads frames of a video file for qzgrab: opens the first real video stream,
// tells its length, and decodes the frame on screen at a given time, fitted
// into a cell on black. One object per file; not thread-safe.
#pragma once

#include "platform/programs/qzgrab/FfmpegHandles.h"
#include "shared/QzImage.h"

#include <memory>
#include <string>

class FrameGrabber {
public:
    struct Grabbed {
        std::unique_ptr<QzImage> picture;  // exactly the cell size
        double seconds = 0;                // the frame's own time from the stream start
    };

    // Opens the file and its first video stream that is not an attached picture.
    // False with a message when there is none or it cannot be decoded.
    bool Open(const std::string& path, std::string& error);
    // The stream's length in seconds; 0 when it is not known.
    double GetDuration() const { return m_duration; }
    // The length of one frame in seconds; 0 when the rate is not known.
    double GetFrameDuration() const { return m_frameDuration; }
    // Decodes the frame on screen at `target` seconds from the stream start: the
    // last frame whose own time is not after the target, so the one whose
    // showing time contains it. Before the first frame that is the first frame,
    // past the last one the last. Times come from the frames themselves. Asked
    // for growing targets, it decodes on from the previous one while that is
    // cheaper than a seek. False when no frame could be decoded.
    bool Grab(double target, int cellWidth, int cellHeight, Grabbed& out);

private:
    enum class Step { Frame, End, Failed };
    // How decoding up to a target ended: with the frame at or before it, with a
    // first usable frame already after it, or without any usable frame.
    enum class Outcome { Reached, Late, Nothing };

    // Whether decoding on from where the decoder stands reaches the frame at the
    // target, and costs no more than seeking would.
    bool ShouldDecodeOn(double target) const;
    // Moves the reader to the key frame at or before `seconds` (to the stream's
    // start when it is not positive or the demuxer refuses the time) and forgets
    // the decoder's frames. False when the stream cannot seek at all; nothing is
    // changed then.
    bool SeekTo(double seconds);
    // Decodes on until the frame after the target is known or the stream ends,
    // keeping the last usable frame at or before the target in m_shown and the
    // one after it in m_ahead.
    Outcome DecodeUpTo(double target);
    // Gets the next decoded frame into m_frame, feeding the decoder as needed,
    // and draining it at the end of the stream.
    Step NextFrame(int64_t skipBefore);
    // Gives a decoded frame its time in the stream's time base. False when the
    // frame is not used: decoded from before the first key frame after a seek,
    // or without a time where none can be inferred.
    bool Place(const AVFrame& frame, int64_t& pts);
    double SecondsOf(int64_t pts) const;
    int64_t TicksOf(double seconds) const;
    // Seconds beyond the last decoded frame that are decoded rather than sought.
    double DecodeOnSpan() const;
    std::unique_ptr<QzImage> Fit(const AVFrame& frame, int cellWidth, int cellHeight);

    FormatContextPtr m_format;
    CodecContextPtr m_codec;
    FramePtr m_frame;
    FramePtr m_shown;    // the last usable frame at or before the last target
    FramePtr m_ahead;    // the usable frame after it, not yet taken
    PacketPtr m_packet;
    SwsContextPtr m_scaler;
    AVStream* m_stream = nullptr;
    AVRational m_timeBase{0, 1};
    int64_t m_startTime = 0;                  // in the stream's time base
    int64_t m_frameTicks = 0;                 // one frame in the time base; 0 when unknown
    int64_t m_shownPts = AV_NOPTS_VALUE;
    int64_t m_aheadPts = AV_NOPTS_VALUE;
    int64_t m_lastPts = AV_NOPTS_VALUE;       // the last usable frame since the last seek
    int64_t m_lastKeyPts = AV_NOPTS_VALUE;    // the last key frame since the last seek
    int64_t m_keySpan = 0;                    // the longest gap between key frames seen
    bool m_fromStart = true;   // the decoder reads on from the stream's start
    bool m_synced = true;      // a key frame was decoded since the last seek
    bool m_inputDone = false;  // the decoder was told the end of the stream
    bool m_started = false;    // a packet was read since the file was opened
    double m_duration = 0;
    double m_frameDuration = 0;
};

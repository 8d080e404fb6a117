// Reads frames of a video file for qzgrab: opens the first real video stream,
// tells its length, and decodes the frame at or after a given time, fitted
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
    // Decodes the first frame at or after `target` seconds. When that frame lies
    // at or beyond `sliceEnd`, the frame before it is taken instead if it lies
    // at or after `sliceStart`, so that a cell keeps to its slice. At the end of
    // the stream the last frame decoded is taken. False when none could be.
    bool Grab(double target, double sliceStart, double sliceEnd, int cellWidth, int cellHeight, Grabbed& out);

private:
    enum class Step { Frame, NeedsInput, End, Failed };

    // Moves the reader to the keyframe at or before the time stamp unless the
    // decoder already stands between that keyframe and the time stamp.
    void SeekTo(int64_t timestamp);
    // Gets the next decoded frame into m_frame, feeding the decoder as needed.
    Step NextFrame();
    double SecondsOf(const AVFrame& frame) const;
    std::unique_ptr<QzImage> Fit(const AVFrame& frame, int cellWidth, int cellHeight);

    FormatContextPtr m_format;
    CodecContextPtr m_codec;
    FramePtr m_frame;
    FramePtr m_previous;
    PacketPtr m_packet;
    SwsContextPtr m_scaler;
    AVStream* m_stream = nullptr;
    int64_t m_startTime = 0;      // in the stream's time base
    int64_t m_lastPts = AV_NOPTS_VALUE;
    int64_t m_skipBefore = AV_NOPTS_VALUE;  // packets shown before this may be left out
    bool m_inputDone = false;     // the decoder was told the end of the stream
    bool m_started = false;       // a packet was read since the file was opened
    double m_duration = 0;
    double m_frameDuration = 0;
};

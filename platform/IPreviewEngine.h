// What the preview player asks of a media engine: open one file, play, pause and
// seek it, and hand over the frame last shown. Every call and every callback runs
// on the user-interface thread.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

// Where opening a file has got to.
enum class PreviewState {
    Loading,  // the file is being read; what it holds is not known yet
    Loaded,   // it plays: its length, streams and frame rate are known
    Failed,   // it does not play (unknown format, a damaged file, no such file)
};

class IPreviewEngine {
public:
    virtual ~IPreviewEngine() = default;

    // Starts opening the file and returns at once, Loading, or Failed when the
    // path names no regular file. The state then moves on by itself, told
    // through the state callback, which is never called from within this call.
    virtual void OpenAsync(const std::string& path) = 0;
    virtual PreviewState State() const = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Goes to `ms`, kept within 0 and the duration less one frame. While an
    // earlier seek still waits for its frame, only the newest target is kept and
    // goes out once that frame has come.
    virtual void Seek(std::int64_t ms) = 0;

    // Where playback is, in ms: the target of a seek not yet shown, else the
    // engine's position.
    virtual std::int64_t Position() const = 0;
    // The length of the file in ms; 0 before it is known.
    virtual std::int64_t Duration() const = 0;
    // Frames a second of the video, 0 when the file does not say.
    virtual double FrameRate() const = 0;

    // Whether the file has a picture to show: false for sound alone.
    virtual bool HasVideo() const = 0;
    // Whether a video frame has been shown since the file was opened.
    virtual bool HasFrame() const = 0;
    // The last frame shown as a picture (top row first) and its start in the
    // file in microseconds; a null picture without a frame.
    virtual QImage LastFrameImage() const = 0;
    virtual std::int64_t LastFrameStartUs() const = 0;

    // The engine's own words for its last error; empty when it has none.
    virtual std::string ErrorText() const = 0;

    // Linear gain of the sound, 0 to 1; nothing without a sound device.
    virtual void SetVolume(double gain) = 0;

    // Called whenever a new frame has come.
    virtual void SetFrameCallback(std::function<void()> callback) = 0;
    // Called once the state has left Loading.
    virtual void SetStateCallback(std::function<void()> callback) = 0;
};

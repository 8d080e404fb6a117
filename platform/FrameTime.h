// The time of a video frame from the frame rate the video file itself states,
// for bookmarks that name their position by frame number. Reads the container
// with libavformat; no frame is decoded for files whose header gives the rate.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds from the start to frame `frame` of the file's best video
// stream: frame x 1000 x den / num of its average frame rate (else of its
// base rate), truncated toward zero and clamped to the range of int32. -1 when
// the path is not a regular local file, the file cannot be read, it has no
// video stream or the stream states no usable rate. Anything but a regular
// file (a folder, a FIFO, a device) gives -1 without being opened.
std::int32_t GetFrameTimeMs(const std::string& path, std::int64_t frame);

// Owners of the FFmpeg objects the frame grabber uses, so that each is freed
// once on every path.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

// The FFmpeg call also closes the input; it sets only the local copy c to null.
struct FormatContextCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

struct CodecContextFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;

// Freeing a frame also drops its references to the picture buffers.
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Drops the packet's reference to its data, too.
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Takes the pointer itself, not its address. FrameGrabber::Fit gives up ownership before
// sws_getCachedContext, which may free the context and return another.
struct SwsContextFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFreer>;

// One SWF file opened through the plug-in; the host's file handle is this
// object. It reads the header itself (signature, compression, stage size,
// rate, frame count) and has the frames drawn by a render thread of its own,
// which owns the renderer and serves one frame request at a time.
#pragma once

#include "plugins/swf/DibRenderer.h"
#include "plugins/swf/ManualResetEvent.h"
#include "plugins/swf/RenderMailbox.h"
#include "plugins/swf/SwfByteReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CSwfMovie;

// Bytes read from a file's start for its header.
inline constexpr std::size_t kSwfHeaderBytes = 32768;
// The stage's sides, in pixels, lie within 1 to this.
inline constexpr int32_t kMaxStageSide = 8192;

class CSwfSource {
public:
    CSwfSource();
    ~CSwfSource();
    CSwfSource(const CSwfSource&) = delete;
    CSwfSource& operator=(const CSwfSource&) = delete;

    // Reads the header, starts the render thread, loads the movie on it and
    // checks its frame count against the header's. False, with no thread
    // left running, when any of that fails.
    bool Open(const char* path);
    // Reads the header members from the first 32,768 bytes of the regular
    // file at `path`; false when it is no SWF whose stage and header can be
    // used.
    bool ReadHeader(const std::string& path);
    // Ends the render thread (after the request it is serving, if any) and
    // frees what the open made. Requests after it fail.
    void Close();
    // Draws frame `frame` into `buffer` by `pitch` on the render thread and
    // waits for it; one request at a time per file. False, with the buffer
    // untouched, when the frame could not be drawn or the file is closed.
    bool RenderFrame(int32_t frame, uint8_t* buffer, int32_t pitch);

    bool IsCompressed() const { return m_compressed; }
    uint32_t Version() const { return m_version; }
    uint32_t FileLength() const { return m_fileLength; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint32_t FrameRate() const { return m_frameRate; }
    uint32_t FrameCount() const { return m_frameCount; }
    const std::string& MoviePath() const { return m_moviePath; }

private:
    friend void FlashRenderThread(CSwfSource& source);

    bool m_compressed = false;
    uint32_t m_version = 0;
    uint32_t m_fileLength = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_frameRate = 0;
    uint32_t m_frameCount = 0;
    std::string m_moviePath;  // absolute; the renderer loads it

    std::thread m_thread;
    CManualResetEvent m_event;
    std::mutex m_requestMutex;  // one frame request at a time; Close takes it too
    CRenderMailbox m_mailbox;
    // Made, used and deleted on the render thread.
    std::unique_ptr<CSwfMovie> m_movie;
    std::unique_ptr<CDibRenderer> m_renderer;
    // Handed over by the render thread before it sets the event at start-up.
    bool m_movieLoaded = false;
    int32_t m_totalFrames = 0;
};

// The render threads' name, as the system lists them.
inline constexpr const char* kRenderThreadName = "swf-render";

// The render thread's body: loads the movie, reports start-up through the
// event, then serves frame requests until told to quit.
void FlashRenderThread(CSwfSource& source);

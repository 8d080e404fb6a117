// What the host's threads hand to a file's render thread: one frame request
// at a time, or the word to quit. The requester keeps the request alive
// until the render thread has set the file's event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct RenderRequest {
    int32_t frame = 0;
    uint8_t* buffer = nullptr;
    int32_t pitch = 0;
    bool drawn = false;  // set by the render thread
};

class CRenderMailbox {
public:
    // Leaves a request; false when the mailbox was told to quit or holds one.
    bool Post(RenderRequest* request);
    // Tells the render thread to end once it has taken what it holds.
    void PostQuit();
    // Empties the mailbox and clears the quit word, for a new render thread.
    void Reopen();
    // Waits for a request and takes it; null once told to quit and empty.
    RenderRequest* Take();

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    RenderRequest* m_request = nullptr;
    bool m_quit = false;
};

// An event that stays set until it is reset, as the render thread's
// handshake needs: the requester resets it, the render thread sets it when
// start-up or a frame is done, and the requester waits for it.
#pragma once

#include <condition_variable>
#include <mutex>

class CManualResetEvent {
public:
    void Set();
    void Reset();
    // Returns once the event is set (at once when it is set already).
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

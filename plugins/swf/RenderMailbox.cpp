#include "plugins/swf/RenderMailbox.h"

bool CRenderMailbox::Post(RenderRequest* request)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit || m_request != nullptr)
            return false;
        m_request = request;
    }
    m_posted.notify_one();
    return true;
}

void CRenderMailbox::PostQuit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_posted.notify_one();
}

void CRenderMailbox::Reopen()
{
    std::lock_guard lock(m_mutex);
    m_quit = false;
    m_request = nullptr;
}

RenderRequest* CRenderMailbox::Take()
{
    std::unique_lock lock(m_mutex);
    m_posted.wait(lock, [this] { return m_quit || m_request != nullptr; });
    // A request left before the quit word is still served, so that its
    // requester never waits for nothing.
    RenderRequest* request = m_request;
    m_request = nullptr;
    return request;
}

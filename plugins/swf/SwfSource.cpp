#include "plugins/swf/SwfSource.h"

#include "plugins/swf/SwfBitReader.h"
#include "plugins/swf/SwfFileRead.h"
#include "plugins/swf/SwfInflate.h"
#include "plugins/swf/SwfMovie.h"

#include <pthread.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

namespace {

// A compressed header inflates to at least this: the longest stage
// rectangle (17 bytes) and the rate and count after it.
constexpr long kMinInflatedHeader = 21;

// Twips to whole pixels, rounded up for positive sizes, in 64 bits so that
// no stage the field can hold overflows.
int64_t TwipsToPixels(int32_t min, int32_t max)
{
    return (int64_t{max} - int64_t{min} + 19) / 20;
}

}  // namespace

CSwfSource::CSwfSource() = default;

CSwfSource::~CSwfSource()
{
    Close();
}

bool CSwfSource::ReadHeader(const std::string& path)
{
    m_compressed = false;
    m_version = 0;
    m_fileLength = 0;
    m_width = m_height = 0;
    m_frameRate = m_frameCount = 0;

    std::vector<uint8_t> head;
    if (!ReadFileStart(path, kSwfHeaderBytes, head) || head.size() < 8)
        return false;
    if (head[2] != 'S' || head[1] != 'W')
        return false;
    if (head[0] == 'C')
        m_compressed = true;
    else if (head[0] != 'F')
        return false;  // also "ZWS": LZMA bodies are not read
    m_version = head[3];
    m_fileLength = uint32_t{head[4]} | (uint32_t{head[5]} << 8) | (uint32_t{head[6]} << 16) |
                   (uint32_t{head[7]} << 24);

    SwfBytes body = SwfBytes(head).subspan(8);
    std::vector<uint8_t> inflated;
    if (m_compressed) {
        inflated.resize(kSwfHeaderBytes);
        const long produced = InflateSwfBody(body, inflated.data(), inflated.size());
        if (produced < kMinInflatedHeader)
            return false;
        inflated.resize(static_cast<std::size_t>(produced));
        body = inflated;
    }

    // The reader's range ends at the body's bytes; bits past them are zero.
    SwfBitReader bits(body.first(std::min<std::size_t>(body.size(), 32)));
    const int n = static_cast<int>(bits.ReadBits(5));
    const int32_t xmin = bits.ReadSignedBits(n);
    const int32_t xmax = bits.ReadSignedBits(n);
    const int32_t ymin = bits.ReadSignedBits(n);
    const int32_t ymax = bits.ReadSignedBits(n);
    const int64_t width = TwipsToPixels(xmin, xmax);
    const int64_t height = TwipsToPixels(ymin, ymax);
    if (width < 1 || width > kMaxStageSide || height < 1 || height > kMaxStageSide)
        return false;
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);

    SwfByteReader r(body);
    r.skip(bits.AlignBits());
    m_frameRate = r.u16();
    m_frameCount = r.u16();
    return true;
}

bool CSwfSource::Open(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    // The renderer is handed the absolute path; a path that cannot be made
    // absolute fails the open.
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr)
        return false;
    m_moviePath = resolved;
    std::free(resolved);
    if (!ReadHeader(m_moviePath))
        return false;
    try {
        m_renderer = std::make_unique<CDibRenderer>(m_width, m_height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_renderer->IsMade()) {
        m_renderer.reset();
        return false;
    }
    m_mailbox.Reopen();
    m_movieLoaded = false;
    m_totalFrames = 0;
    m_event.Reset();
    try {
        m_thread = std::thread(FlashRenderThread, std::ref(*this));
    } catch (const std::system_error&) {
        m_renderer.reset();
        return false;
    }
    m_event.Wait();
    if (!m_movieLoaded || m_totalFrames != static_cast<int32_t>(m_frameCount)) {
        Close();
        return false;
    }
    return true;
}

void CSwfSource::Close()
{
    {
        // Taken like a request: a frame being drawn is finished first, and no
        // request starts once the quit word is left.
        std::lock_guard lock(m_requestMutex);
        m_mailbox.PostQuit();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_movie.reset();
    m_renderer.reset();
}

bool CSwfSource::RenderFrame(int32_t frame, uint8_t* buffer, int32_t pitch)
{
    if (buffer == nullptr)
        return false;
    std::lock_guard lock(m_requestMutex);
    RenderRequest request{frame, buffer, pitch, false};
    m_event.Reset();
    if (!m_mailbox.Post(&request))
        return false;  // closed: nobody would answer
    m_event.Wait();
    return request.drawn;
}

void FlashRenderThread(CSwfSource& source)
{
    ::pthread_setname_np(::pthread_self(), kRenderThreadName);
    // Start-up: the renderer, then its calls in their order.
    std::unique_ptr<CSwfMovie> movie;
    int32_t total = 0;
    bool loaded = false;
    try {
        movie = std::make_unique<CSwfMovie>();
        loaded = movie->Stop() && movie->Movie(source.m_moviePath) && movie->StopPlay() && movie->Menu(false) &&
                 movie->TotalFrames(total);
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (!loaded) {
        source.m_movieLoaded = false;
        source.m_event.Set();
        return;
    }
    // The frame count is taken here, on the thread that owns the renderer.
    source.m_movie = std::move(movie);
    source.m_totalFrames = total;
    source.m_movieLoaded = true;
    source.m_event.Set();

    while (RenderRequest* request = source.m_mailbox.Take()) {
        bool drawn = false;
        try {
            drawn = source.m_movie->GotoFrame(request->frame) && source.m_movie->Stop() &&
                    source.m_movie->StopPlay() &&
                    source.m_renderer->Draw(*source.m_movie, request->buffer, request->pitch);
        } catch (const std::bad_alloc&) {
            drawn = false;
        }
        request->drawn = drawn;
        source.m_event.Set();  // also after a failure: the requester never waits forever
    }
    source.m_movie.reset();
}

/*
 * Wraps zlib's inflate in two forms that write no further than a given capacity. InflateSwfBody
 * makes a single call into the caller's buffer, while InflateCapped loops, feeding input in chunks
 * and doubling its vector as it fills. In both, a guard ends the zlib stream on the way out.
 */
#include "plugins/swf/SwfInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

struct InflateEnder {
    void operator()(z_stream* z) const { inflateEnd(z); }
};
using InflateGuard = std::unique_ptr<z_stream, InflateEnder>;

// zlib counts in 32-bit units; larger inputs are handed over in parts.
constexpr std::size_t kMaxChunk = UINT_MAX / 2;

}  // namespace

long InflateSwfBody(SwfBytes in, uint8_t* out, std::size_t capacity)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return -1;
    // Set only after inflateInit succeeds, so a stream that was never set up is not ended.
    InflateGuard guard(&z);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(std::min(in.size(), kMaxChunk));
    z.next_out = out;
    z.avail_out = static_cast<uInt>(std::min(capacity, kMaxChunk));
    const int status = inflate(&z, Z_SYNC_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return -1;
    return static_cast<long>(z.total_out);
}

bool InflateCapped(SwfBytes in, std::size_t cap, std::vector<uint8_t>& out)
{
    out.clear();
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    InflateGuard guard(&z);
    std::size_t inPos = 0;
    std::size_t produced = 0;
    // The output grows as the data inflates, never to the cap at once: a small
    // stream that claims a large result costs only what it really yields.
    std::size_t target = std::min<std::size_t>(cap, 64 * 1024);
    out.resize(target);
    for (;;) {
        if (produced == out.size()) {
            // A cap of 0 leaves here at once with an empty, successful result.
            if (out.size() >= cap)
                break;
            // With a cap of 100000 the size goes from 65536 to 100000, not to 131072.
            out.resize(std::min(cap, std::max<std::size_t>(out.size() * 2, 64 * 1024)));
        }
        if (z.avail_in == 0 && inPos < in.size()) {
            const std::size_t n = std::min(in.size() - inPos, kMaxChunk);
            z.next_in = const_cast<Bytef*>(in.data() + inPos);
            z.avail_in = static_cast<uInt>(n);
            inPos += n;
        }
        const std::size_t room = std::min(out.size() - produced, kMaxChunk);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        // The room offered less what zlib left unused is what this call wrote.
        produced += room - z.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR means zlib could make no progress; with output room at hand and no input
        // left, the end of the stream is missing.
        if (status == Z_BUF_ERROR && z.avail_in == 0 && inPos >= in.size()) {
            out.resize(produced);
            return false;  // the stream was cut
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            out.resize(produced);
            return false;
        }
    }
    out.resize(produced);
    return true;
}

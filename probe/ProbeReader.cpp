#include "probe/ProbeReader.h"

#include "probe/ValueDecoding.h"
#include "shared/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Analysers read small structures often and resynchronise byte by byte, so one
// system call fetches this much ahead of the position.
constexpr std::size_t kCacheSize = 64 * 1024;
// A read that jumps away from the cached bytes (a walk from one block or page
// header to the next) fetches only this much: sparse walks of large files then
// read a fraction of them. Reading on from there fetches kCacheSize again.
constexpr std::size_t kJumpReadSize = 4 * 1024;
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

} // namespace

bool CProbeReader::Open(const std::string& path)
{
    Close();
    // Checked before opening too, so that no device is ever opened.
    if (path.empty() || !PathIsFile(path))
        return false;
    struct stat st {};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    m_fd = std::move(fd);
    m_size = static_cast<uint64_t>(st.st_size);
    m_position = 0;
    m_eof = false;
    m_cache.clear();
    m_cacheStart = 0;
    return true;
}

bool CProbeReader::Close()
{
    if (!m_fd)
        return false;
    m_fd = UniqueFd();
    m_cache.clear();
    return true;
}

void CProbeReader::Seek(int64_t offset, int origin)
{
    const auto delta = static_cast<uint64_t>(offset);  // unsigned arithmetic wraps as intended
    switch (origin) {
    case 0: m_position = delta; break;
    case 1: m_position += delta; break;
    case 2: m_position = m_size + delta; break;
    default: m_eof = false; return;
    }
    m_eof = m_position >= m_size;
}

void CProbeReader::Rewind()
{
    m_position = 0;
    m_eof = false;
}

std::size_t CProbeReader::ReadAt(uint64_t position, uint8_t* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count && position + done < m_size) {
        const uint64_t at = position + done;
        if (m_cache.empty() || at < m_cacheStart || at >= m_cacheStart + m_cache.size()) {
            const bool readingOn = m_cache.empty() ? at == 0 : at == m_cacheStart + m_cache.size();
            m_cache.resize(readingOn ? kCacheSize : kJumpReadSize);
            ssize_t n;
            do {
                n = ::pread(m_fd.get(), m_cache.data(), m_cache.size(), static_cast<off_t>(at));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                m_cache.clear();
                break;
            }
            m_cache.resize(static_cast<std::size_t>(n));
            m_cacheStart = at;
        }
        const std::size_t inCache = static_cast<std::size_t>(at - m_cacheStart);
        const std::size_t take = std::min(count - done, m_cache.size() - inCache);
        std::memcpy(buffer + done, m_cache.data() + inCache, take);
        done += take;
    }
    return done;
}

std::size_t CProbeReader::Read(void* buffer, std::size_t count, bool advance)
{
    if (!m_fd || m_position > kMaxOffset) {
        m_eof = true;
        return 0;
    }
    const std::size_t n = ReadAt(m_position, static_cast<uint8_t*>(buffer), count);
    if (advance) {
        m_position += n;
        m_eof = m_position >= m_size;
    }
    return n;
}

uint8_t CProbeReader::ReadByte()
{
    uint8_t b = 0;
    return Read(&b, 1, true) == 1 ? b : 0;
}

bool CProbeReader::ReadCapped(uint64_t length, uint64_t cap, std::vector<uint8_t>& out)
{
    if (length > Remaining() || length > cap)
        return false;
    out.resize(static_cast<std::size_t>(length));
    return Read(out.data(), out.size(), true) == out.size();
}

void SkipId3v2Tag(CProbeReader& reader)
{
    uint8_t header[10] = {};
    reader.Read(header, sizeof header, true);
    const uint64_t size = (uint64_t{header[6] & 0x7Fu} << 21) | (uint64_t{header[7] & 0x7Fu} << 14)
                        | (uint64_t{header[8] & 0x7Fu} << 7) | (header[9] & 0x7Fu);
    reader.Seek(static_cast<int64_t>(10 + size), 0);
}

std::vector<uint8_t> ReadBytes(CProbeReader& reader, uint64_t pos, std::size_t count)
{
    std::vector<uint8_t> bytes(count, 0);
    reader.Seek(static_cast<int64_t>(pos), 0);
    reader.Read(bytes.data(), count, false);
    return bytes;
}

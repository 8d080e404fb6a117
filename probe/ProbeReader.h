// The file reader every analyser of the probe library uses: a 64-bit position
// over one regular file, reads at that position, and a read-ahead cache that
// changes no result. Each analyser owns one on its stack per open file.
#pragma once

#include "shared/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CProbeReader {
public:
    CProbeReader() = default;
    CProbeReader(const CProbeReader&) = delete;
    CProbeReader& operator=(const CProbeReader&) = delete;

    // Opens a regular file for reading; a directory, FIFO, device or socket is
    // refused at once, without blocking. Position 0, end flag cleared.
    bool Open(const std::string& path);
    bool Close();
    bool IsOpen() const { return static_cast<bool>(m_fd); }

    // origin 0: from the start, 1: from the position, 2: from the end. Any
    // other origin only clears the end flag.
    void Seek(int64_t offset, int origin);
    uint64_t Tell() const { return m_position; }
    uint64_t Size() const { return m_size; }
    bool IsEof() const { return m_eof; }
    void Rewind();
    uint64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    // Reads up to `count` bytes at the position; with `advance`, the position
    // grows by what was read and the end flag is recomputed. A position the
    // system cannot read at sets the end flag and reads nothing.
    std::size_t Read(void* buffer, std::size_t count, bool advance);
    // One byte with advance; 0 when nothing could be read.
    uint8_t ReadByte();

    // Reads `length` bytes, a length taken from the file, into `out` with
    // advance. Nothing is read or allocated, and false is returned, when the
    // length exceeds what is left of the file or the caller's cap.
    bool ReadCapped(uint64_t length, uint64_t cap, std::vector<uint8_t>& out);

private:
    std::size_t ReadAt(uint64_t position, uint8_t* buffer, std::size_t count);

    UniqueFd m_fd;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    bool m_eof = false;
    // Bytes of the file from m_cacheStart; filled on demand, dropped on Open.
    std::vector<uint8_t> m_cache;
    uint64_t m_cacheStart = 0;
};

// Reads the 10-byte ID3v2 header at the position (with advance) and seeks to
// the absolute position 10 + the tag's syncsafe size. A footer is not skipped.
void SkipId3v2Tag(CProbeReader& reader);

// `count` bytes at the absolute position `pos` (the position moves there),
// zero-filled where the file ends first.
std::vector<uint8_t> ReadBytes(CProbeReader& reader, uint64_t pos, std::size_t count);

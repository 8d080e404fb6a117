/*
 * Exercises CProbeReader on small generated files: positions and the end flag, reads that cross
 * its cache, refusal of anything but regular files, and length-checked reads. The tests share one
 * pattern of bytes, so a read from the wrong place shows up as wrong content. SkipId3v2Tag is
 * checked through the position it leaves the reader at.
 */
#include "probe/ProbeReader.h"

#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Neighbouring bytes differ by 7 modulo 256, so a read that is off by one byte fails: byte 990 is
// 6933 modulo 256, which is 21.
std::string Numbered(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

} // namespace

TEST(ProbeReader, SeeksAndReadsOnAThousandByteFile)
{
    TempDir dir;
    const std::string content = Numbered(1000);
    CProbeReader r;
    ASSERT_TRUE(r.Open(dir.write("a.bin", content)));
    EXPECT_EQ(r.Size(), 1000u);
    EXPECT_EQ(r.Tell(), 0u);
    EXPECT_FALSE(r.IsEof());

    r.Seek(-128, 2);
    EXPECT_EQ(r.Tell(), 872u);
    EXPECT_FALSE(r.IsEof());
    // Seeking to the end sets the flag at once, without a read having to fail first.
    r.Seek(1000, 0);
    EXPECT_TRUE(r.IsEof());
    r.Seek(0, 7);  // an unknown origin only clears the end flag
    EXPECT_FALSE(r.IsEof());
    EXPECT_EQ(r.Tell(), 1000u);

    uint8_t buffer[256] = {};
    r.Seek(900, 0);
    EXPECT_EQ(r.Read(buffer, 256, false), 100u);  // without advance nothing moves
    EXPECT_EQ(r.Tell(), 900u);
    EXPECT_FALSE(r.IsEof());
    EXPECT_EQ(r.Read(buffer, 256, true), 100u);
    EXPECT_EQ(r.Tell(), 1000u);
    EXPECT_TRUE(r.IsEof());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 100), content.substr(900));

    // Origin 1 counts from the current position: 1000 - 10 = 990.
    r.Seek(-10, 1);
    EXPECT_EQ(r.Tell(), 990u);
    EXPECT_EQ(r.ReadByte(), static_cast<uint8_t>(content[990]));
    r.Rewind();
    EXPECT_EQ(r.Tell(), 0u);
    EXPECT_EQ(r.ReadByte(), static_cast<uint8_t>(content[0]));

    r.Seek(int64_t{1} << 62, 0);  // far beyond the end
    EXPECT_EQ(r.Read(buffer, 16, true), 0u);
    EXPECT_TRUE(r.IsEof());
    r.Seek(-1, 0);  // wraps to the largest position: reads nothing
    EXPECT_EQ(r.Read(buffer, 16, true), 0u);
    EXPECT_TRUE(r.IsEof());
    EXPECT_TRUE(r.Close());
    // A second close reports false because nothing is open any more.
    EXPECT_FALSE(r.Close());
}

TEST(ProbeReader, TheCacheChangesNoResult)
{
    TempDir dir;
    const std::string content = Numbered(200000);
    CProbeReader r;
    ASSERT_TRUE(r.Open(dir.write("big.bin", content)));
    // Byte by byte backwards across cache blocks, then forwards in odd steps.
    for (std::size_t pos = 199999; pos > 199000; pos -= 97) {
        r.Seek(static_cast<int64_t>(pos), 0);
        ASSERT_EQ(r.ReadByte(), static_cast<uint8_t>(content[pos]));
    }
    std::vector<uint8_t> buffer(70000);
    // The read runs from six bytes before 65536 to 135530, well inside the file, so it must be
    // filled completely in one call.
    r.Seek(65530, 0);
    ASSERT_EQ(r.Read(buffer.data(), buffer.size(), true), buffer.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content.substr(65530, 70000));
}

TEST(ProbeReader, RefusesWhatIsNotARegularFileAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CProbeReader r;
    EXPECT_FALSE(r.Open(fifo));
    EXPECT_FALSE(r.Open(dir.path()));
    EXPECT_FALSE(r.Open("/dev/null"));
    EXPECT_FALSE(r.Open(dir.file("missing")));
    EXPECT_FALSE(r.Open(""));
    EXPECT_FALSE(r.IsOpen());
}

TEST(ProbeReader, CappedReadChecksTheLengthBeforeReading)
{
    TempDir dir;
    CProbeReader r;
    ASSERT_TRUE(r.Open(dir.write("a.bin", Numbered(100))));
    std::vector<uint8_t> out;
    r.Seek(90, 0);
    // Ten bytes remain after position 90, so eleven are refused, with the buffer and the position
    // left as they were.
    EXPECT_FALSE(r.ReadCapped(11, 1000, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r.Tell(), 90u);
    // Such a length has to be refused before the buffer is sized for it.
    EXPECT_FALSE(r.ReadCapped(0xFFFFFFFFFFFFull, 1u << 30, out));
    // The cap is inclusive: ten bytes fail under a cap of 9 and pass under 10.
    EXPECT_FALSE(r.ReadCapped(10, 9, out));
    EXPECT_TRUE(r.ReadCapped(10, 10, out));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(r.Tell(), 100u);
}

TEST(ProbeReader, SkipsOneId3v2TagToItsEnd)
{
    TempDir dir;
    CProbeReader r;
    ByteBuilder b;
    // The tag size holds seven bits per byte, so 02 01 means 2 * 128 + 1 = 257, and the 10 header
    // bytes bring the end to 267. Read as plain 8-bit bytes it would be 513, past the end of the
    // file.
    b.Bytes({0x49, 0x44, 0x33, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01}).PadTo(400);
    ASSERT_TRUE(r.Open(dir.write("a.mp3", b.Get())));
    SkipId3v2Tag(r);
    EXPECT_EQ(r.Tell(), 267u);
}

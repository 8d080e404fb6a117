/*
 * Checks that ComputeFileHash gives the CRC-32 of a file's first 131072 bytes as eight hex digits,
 * and an empty string for whatever is not a readable regular file. The results are compared with
 * fixed values, with CMakeCRC32 and with zlib through python3. For the optional wait until a file
 * has settled, SteppedTime serves as both clock and sleeper, so seconds of waiting take no real
 * time and a test can change the file between two looks.
 */
#include "shared/FileHash.h"

#include "shared/MakeCRC32.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// The same seed gives the same bytes on every run, so a failure can be repeated.
std::string Bytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(count, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

std::string CrcOf(const std::string& data)
{
    CMakeCRC32 crc;
    crc.Update(data.data(), static_cast<uint32_t>(data.size()));
    return crc.GetHexDigest(true);
}

// Sets the access and the modification time. An ASSERT in here leaves only this helper; the
// calling test goes on.
void SetModifiedSecondsAgo(const std::string& path, int seconds)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    timeval times[2] = {now, now};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

const auto kAlwaysStop = [] { return true; };

using namespace std::chrono_literals;

// Time that passes only when the settle wait sleeps. The wall clock starts at
// the real time, so a file just written counts as recently changed; each sleep
// may also let another program do its part (`onSleep`).
class SteppedTime : public ISettleClock, public ISleeper {
public:
    std::chrono::system_clock::time_point Now() const override { return m_wallStart + m_passed; }
    std::chrono::steady_clock::time_point SteadyNow() const override
    {
        // Any starting point will do, since only differences between steady times mean something.
        // Both clocks move by the same m_passed and cannot drift apart.
        return std::chrono::steady_clock::time_point() + m_passed;
    }
    void Sleep(std::chrono::milliseconds duration) const override
    {
        // Time moves on before onSleep runs, so the callback and the next look see the moment
        // after the sleep.
        m_passed += duration;
        ++m_sleeps;
        if (onSleep)
            onSleep();
    }
    std::chrono::milliseconds Passed() const { return m_passed; }
    int Sleeps() const { return m_sleeps; }

    std::function<void()> onSleep;

private:
    const std::chrono::system_clock::time_point m_wallStart = std::chrono::system_clock::now();
    // Mutable because Sleep is const in the interface.
    mutable std::chrono::milliseconds m_passed{0};
    mutable int m_sleeps = 0;
};

} // namespace

TEST(ComputeFileHash, HashesTheTextAbc)
{
    TempDir dir;
    EXPECT_EQ(ComputeFileHash(dir.write("abc.txt", "abc"), false), "352441c2");
}

// The CRC-32 of no bytes is 0, which keeps an empty file apart from a failure, whose result is the
// empty string.
TEST(ComputeFileHash, EmptyFileGivesZeros)
{
    TempDir dir;
    EXPECT_EQ(ComputeFileHash(dir.write("empty", ""), false), "00000000");
}

TEST(ComputeFileHash, OnlyTheFirst131072BytesCount)
{
    TempDir dir;
    const std::string head = Bytes(kFileHashBytes, 1);
    const std::string exact = ComputeFileHash(dir.write("exact", head), false);
    const std::string longer = ComputeFileHash(dir.write("longer", head + Bytes(5000, 2)), false);
    // One byte less must change the hash, so the limit is not lower than kFileHashBytes either.
    const std::string shorter = ComputeFileHash(dir.write("shorter", head.substr(0, kFileHashBytes - 1)), false);
    EXPECT_EQ(exact, CrcOf(head));
    EXPECT_EQ(longer, exact);
    EXPECT_NE(shorter, exact);
    EXPECT_EQ(shorter, CrcOf(head.substr(0, kFileHashBytes - 1)));
}

TEST(ComputeFileHash, AgreesWithZlib)
{
    TempDir dir;
    // Longer than 131072 bytes, so both sides must cut at the same place. python's print ends the
    // line, hence the "\n" added below.
    const std::string path = dir.write("big.bin", Bytes(300000, 3));
    const ChildResult python = RunChild({"/usr/bin/python3", "-c",
        "import sys, zlib\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    print('%08x' % zlib.crc32(f.read(131072)))\n",
        path});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(ComputeFileHash(path, false) + "\n", python.out);
}

TEST(ComputeFileHash, WhatIsNoReadableRegularFileGivesEmpty)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block a plain open or read: both forms return at once.
    EXPECT_EQ(ComputeFileHash(fifo, false), "");
    EXPECT_EQ(ComputeFileHash(fifo, true), "");
    EXPECT_EQ(ComputeFileHash(dir.path(), false), "");
    EXPECT_EQ(ComputeFileHash(dir.file("missing"), false), "");
    // A device reads as empty and would hash to zeros if only its content were looked at.
    EXPECT_EQ(ComputeFileHash("/dev/null", false), "");
    EXPECT_EQ(ComputeFileHash("", false), "");
}

TEST(ComputeFileHash, UnreadableFileGivesEmpty)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.write("locked", "abc");
    // Mode 0 takes the right to read from the owner too.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(ComputeFileHash(path, false), "");
}

TEST(ComputeFileHash, WithoutWaitingAFreshFileIsHashedAtOnce)
{
    TempDir dir;
    // The stop condition is already true, yet a hash comes back: without waiting it has no say.
    EXPECT_EQ(ComputeFileHash(dir.write("fresh", "abc"), false, kAlwaysStop), "352441c2");
}

// A stop condition that is already true would make any wait give "": a hash
// proves the settled file was not waited for.
TEST(ComputeFileHash, WaitingHashesASettledFileAtOnce)
{
    TempDir dir;
    const std::string path = dir.write("old", "abc");
    // 10 seconds is well past the two seconds without change that the last test of this file
    // measures.
    SetModifiedSecondsAgo(path, 10);
    EXPECT_EQ(ComputeFileHash(path, true, kAlwaysStop), "352441c2");
}

TEST(ComputeFileHash, WaitingGivesEmptyWhenStopped)
{
    TempDir dir;
    const std::string path = dir.write("fresh", "abc");
    SteppedTime time;
    EXPECT_EQ(ComputeFileHash(path, true, [&] { return time.Sleeps() == 3; }, time, time), "");
    // Three sleeps of 100 ms; the third makes the condition true.
    EXPECT_EQ(time.Passed(), 300ms);
}

TEST(ComputeFileHash, WaitingGivesTheHashOfAFileOnceItIsWritten)
{
    TempDir dir;
    const std::string path = dir.write("growing", "first piece;");
    SteppedTime time;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    int pieces = 0;
    time.onSleep = [&] {
        // Without the flush the pieces would stay in the stream's buffer and the file would not
        // seem to grow.
        if (pieces < 15)
            out << "piece " << pieces++ << ';' << std::flush;
    };
    const std::string hash = ComputeFileHash(path, true, [] { return false; }, time, time);
    EXPECT_EQ(pieces, 15);
    // The hash must cover the finished file, not the content at the time of the call.
    EXPECT_EQ(hash, CrcOf(ReadFileForTest(path)));
    // The last piece came with the 15th look; the file then stayed the same for two seconds.
    EXPECT_EQ(time.Passed(), 1500ms + 2s);
}

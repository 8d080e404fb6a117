#include "shared/FileWrite.h"

#include "shared/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// A pipe holds far less than this, so the writer sees short writes until the
// reader has taken everything.
TEST(WriteAll, WritesEverythingThroughShortWrites)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);

    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
    });
    const bool written = WriteAll(writeEnd.get(), bytes);
    writeEnd = UniqueFd();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, bytes);
}

TEST(WriteAll, FailsOnADescriptorThatCannotBeWritten)
{
    UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly);
    errno = 0;
    EXPECT_FALSE(WriteAll(readOnly.get(), "abc"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(WriteAll(readOnly.get(), ""));
}

}  // namespace

// Frame rows copied into host buffers of every pitch, with canary bytes
// around the buffer and in the gaps between its rows: pixels land where the
// pitch says and nothing else is written.
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/DibRenderer.h"
#include "plugins/swf/SwfEntryPoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint8_t kPitchCanary = 0x5C;
constexpr std::size_t kGuard = 64;  // canary bytes before and after the buffer

// The stage of pitch.swf: 101 x 7 pixels, so 303 bytes of pixels a row and
// a stride of 304.
constexpr int kWidth = 101;
constexpr int kHeight = 7;

class SwfPitch : public ::testing::TestWithParam<int32_t> {};

TEST_P(SwfPitch, CopiesRowsByThePitchAndWritesNothingElse)
{
    const int32_t pitch = GetParam();
    OpenSwf file(SwfFixture("pitch.swf"));
    ASSERT_TRUE(file.ok());
    const Picture reference = file.Read(0);
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    EXPECT_EQ(reference.At(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(reference.At(100, 6), (Rgb{10, 20, 30}));

    // The buffer: its rows |pitch| apart, the last one only as long as the
    // bytes a row copies, so a copy of the row's padding would overrun it.
    const std::size_t step = static_cast<std::size_t>(std::abs(pitch));
    const std::size_t copied = std::min<std::size_t>(step, 3 * kWidth);
    const std::size_t size = (kHeight - 1) * step + copied;
    std::vector<uint8_t> memory(kGuard + size + kGuard, kPitchCanary);
    uint8_t* buffer = memory.data() + kGuard;
    uint8_t* first = pitch < 0 ? buffer + (kHeight - 1) * step : buffer;

    VfapiReadRequest request{};
    request.size = sizeof request;
    request.buffer = first;
    request.pitch = pitch;
    ASSERT_EQ(SwfReadData(file.handle(), 1, &request), kVfapiOk);

    std::vector<bool> written(memory.size(), false);
    for (int row = 0; row < kHeight; ++row) {
        const uint8_t* rowStart = first + static_cast<std::ptrdiff_t>(row) * pitch;
        const std::size_t at = static_cast<std::size_t>(rowStart - memory.data());
        for (std::size_t i = 0; i < copied; ++i) {
            ASSERT_EQ(memory[at + i], reference.bgr[static_cast<std::size_t>(row) * 3 * kWidth + i])
                << "row " << row << " byte " << i;
            written[at + i] = true;
        }
    }
    for (std::size_t i = 0; i < memory.size(); ++i) {
        if (!written[i]) {
            ASSERT_EQ(memory[i], kPitchCanary) << "byte " << i << " of the buffer and its guards was written";
        }
    }
}

// Three times the width up and down, the stride, one byte past it, less
// than a row, and a pitch of 303 for a stride of 304.
INSTANTIATE_TEST_SUITE_P(Pitches, SwfPitch, ::testing::Values(303, -303, 304, -304, 305, 150, -150));

TEST(SwfStride, IsThreeBytesAPixelPaddedToFour)
{
    EXPECT_EQ(CDibRenderer::StrideFor(101), 304u);
    EXPECT_EQ(CDibRenderer::StrideFor(100), 300u);
    EXPECT_EQ(CDibRenderer::StrideFor(1), 4u);
    EXPECT_EQ(CDibRenderer::StrideFor(8192), 24576u);
}

}  // namespace

// Truncated, bit-flipped and oversized files: the open fails or the damaged
// tags draw nothing; never a crash, a hang or an allocation past the caps
// (the sanitizers watch every run).
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfMovie.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Loads the bytes, walks to the first frames and the last, and draws each.
void PlayDamaged(const std::vector<uint8_t>& bytes)
{
    CSwfMovie movie;
    if (!movie.LoadBytes(bytes))
        return;
    int32_t total = 0;
    ASSERT_TRUE(movie.TotalFrames(total));
    CairoSurface surface = MakeImageSurface(CAIRO_FORMAT_RGB24, 64, 48);
    ASSERT_TRUE(surface);
    for (int32_t frame : {0, 1, 2, total - 1, 0}) {
        ASSERT_TRUE(movie.GotoFrame(frame));
        EXPECT_TRUE(movie.Draw(surface.get()));
    }
}

// The hand-built files a damaged copy is made of.
const std::vector<std::string> kSources = {
    "rect.swf", "move.swf", "alpha.swf", "gradients.swf", "bitmap.swf", "hole.swf", "clip.swf", "sprite.swf",
    "three.swf", "cws.swf", "hostile.swf", "pitch.swf", "cws-100k.swf", "lossless15.swf", "gif.swf", "jpeg4.swf",
    "line-gradient.swf", "nine-slice.swf", "morph.swf", "buttons.swf", "text.swf", "device-text.swf",
    "edit-text.swf", "shift-jis.swf", "video.swf", "video-damaged.swf", "sound.swf", "blend.swf", "layers.swf",
    "visible.swf", "filters.swf", "stop.swf", "goto.swf", "label.swf", "main-actions.swf", "nested-goto.swf",
    "hostile-timeline.swf"};

class SwfDamaged : public ::testing::TestWithParam<std::string> {};

TEST_P(SwfDamaged, CutCopiesNeverCrash)
{
    const std::vector<uint8_t> whole = Bytes(ReadFileForTest(SwfFixture(GetParam())));
    ASSERT_FALSE(whole.empty());
    const std::size_t step = whole.size() > 2000 ? whole.size() / 500 : 1;
    for (std::size_t length = 0; length < whole.size(); length += step)
        PlayDamaged(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
}

TEST_P(SwfDamaged, BitFlippedCopiesNeverCrash)
{
    const std::vector<uint8_t> whole = Bytes(ReadFileForTest(SwfFixture(GetParam())));
    ASSERT_FALSE(whole.empty());
    std::mt19937 random(28);
    for (int copy = 0; copy < 300; ++copy) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + copy % 4;
        for (int i = 0; i < flips; ++i) {
            // The first bytes of a compressed file are its header; the body's
            // bits are flipped after inflation in the walk's own tests.
            const std::size_t at = random() % bytes.size();
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        PlayDamaged(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SwfDamaged, ::testing::ValuesIn(kSources),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(SwfDamagedOpen, CutFilesOpenOrFailThroughTheEntryPoints)
{
    const std::string whole = ReadFileForTest(SwfFixture("sprite.swf"));
    TempDir dir;
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        const std::string path = dir.write("cut.swf", whole.substr(0, length));
        OpenSwf file(path);
        if (file.ok()) {
            bool read = false;
            file.Read(3, &read);
            EXPECT_TRUE(read) << "cut at " << length;
        }
    }
}

TEST(SwfDamagedOpen, BodyCutAtTheHeadersLengthLosesItsTail)
{
    // A compressed body is inflated only up to the length the header gives:
    // here, short of the last ShowFrame, so the count no longer matches.
    std::string data = ReadFileForTest(SwfFixture("cws.swf"));
    ASSERT_GT(data.size(), 8u);
    const uint32_t length = static_cast<uint8_t>(data[4]) | (static_cast<uint8_t>(data[5]) << 8);
    const uint32_t shorter = length - 4;  // End and the last ShowFrame
    data[4] = static_cast<char>(shorter & 0xFF);
    data[5] = static_cast<char>(shorter >> 8);
    TempDir dir;
    OpenSwf file(dir.write("short.swf", data));
    EXPECT_FALSE(file.ok());
}

}  // namespace

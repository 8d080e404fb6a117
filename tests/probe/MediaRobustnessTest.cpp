// Cut and bit-flipped copies of the audio, RIFF and MPEG stream fixtures, each
// probed by detection and by a forced code of this family: the record keeps
// its invariants and every probe ends.
#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/MediaFixtures.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr uint32_t kFamilyCodes[] = {12, 13, 14, 16, 17, 101, 103, 105, 106, 107, 108, 113, 117, 120, 121, 122, 123};

class MediaRobustness : public ::testing::TestWithParam<const char*> {
protected:
    // A probe that hangs ends the test process instead of the run.
    void SetUp() override { ::alarm(300); }
    void TearDown() override { ::alarm(0); }
};

TEST_P(MediaRobustness, CutAndFlippedCopiesKeepTheRecordsInvariants)
{
    const std::string original = FileBytes(MediaFixture(GetParam()));
    ASSERT_FALSE(original.empty());
    TempDir dir;
    const std::string name = std::string("variant") + std::strrchr(GetParam(), '.');
    std::size_t round = 0;
    const auto probe = [&](const std::string& bytes) {
        const std::string path = dir.write(name, bytes);
        ExpectRecordInvariants(ProbeMachine(path));
        ExpectRecordInvariants(ProbeMachine(path, kFamilyCodes[round++ % std::size(kFamilyCodes)]));
    };

    const std::size_t size = original.size();
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{40}, std::size_t{100}, std::size_t{189}, std::size_t{300},
                            std::size_t{1000}, std::size_t{2100}, std::size_t{5000}, size / 3, size / 2, size - 129, size - 1}) {
        if (cut <= size)
            probe(original.substr(0, cut));
        if (HasFatalFailure())
            return;
    }
    std::mt19937 rng(static_cast<unsigned>(size));
    for (int variant = 0; variant < 16; ++variant) {
        std::string bytes = original;
        for (int flip = 0; flip < 8; ++flip) {
            // Most flips hit the head, where the headers are.
            const std::size_t span = flip < 6 ? std::min<std::size_t>(size, 4096) : size;
            bytes[rng() % span] ^= static_cast<char>(1u << (rng() % 8));
        }
        probe(bytes);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MediaRobustness,
    ::testing::Values("lame-cbr.mp3", "lame-v4.mp3", "lame-8k.mp3", "ffmpeg-id3.mp3", "joint.mp2", "adts-96k.aac", "adts-5.1.aac",
                      "ac3-5.1.ac3", "ac3-dsur.ac3", "eac3.eac3", "dts-5.1.dts", "avi-mpeg4-mp3.avi", "avi-xvid-dts.avi",
                      "avi-two-audio.avi", "avi-audio-mp3.avi", "wav-s24.wav", "wav-mp3.wav", "wav-ac3.wav", "wav-dts.wav",
                      "wav-bext.wav", "aifc.aifc", "sox.aiff", "ps-two-audio.mpg", "ps-vcd.mpg", "dvd-all.vob", "ts-aac.ts",
                      "ts-m2ts.m2ts", "ts-eleven.ts"),
    [](const auto& p) { return RowName(p.param); });

} // namespace

/*
 * Feeds damaged copies of each real fixture through detection, dispatch and rendering, and checks
 * that the resulting record still holds its invariants. The test body writes each cut or
 * bit-flipped variant to a temporary directory and probes it twice, first with the detected format
 * and then with a code forced from a table. A fatal failure inside the probing helper ends the
 * loops early.
 */
#include "probe/Dispatch.h"
#include "probe/FormatDetection.h"
#include "probe/ProbeInfo.h"
#include "probe/Renderers.h"

#include "tests/probe/ContainerTestSupport.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every code an analyser may serve, so that forced codes reach all of them.
constexpr uint32_t kCodes[] = {1, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25, 26, 51, 52, 53, 101, 102, 103, 104,
                               105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                               121, 122, 123, 124, 125, 126, 127, 306};

// Zero as forcedCode keeps the detected format; other values replace it after detection, so
// analysers also meet files of the wrong kind.
void Probe(const std::string& path, uint32_t forcedCode)
{
    ProbeInfo info = RecordFor(path);
    DetectFileFormat(info);
    if (forcedCode != 0)
        info.format = forcedCode;
    DispatchFileInfo(info, BuiltInAnalysers());
    ExpectRecordInvariants(info);
    std::string full;
    RenderRecordFull(info, full);
    ASSERT_LT(full.size(), 16384u);
}

class Robustness : public ::testing::TestWithParam<RealFixture> {
protected:
    // A probe that hangs ends the test process instead of the run.
    void SetUp() override { ::alarm(300); }
    // Cancels the pending alarm, which would otherwise go off in a later test.
    void TearDown() override { ::alarm(0); }
};

} // namespace

TEST_P(Robustness, CutAndBitFlippedFilesKeepTheRecordsInvariants)
{
    const std::string original = ReadFileForTest(FixturePath(GetParam().name));
    ASSERT_FALSE(original.empty());
    TempDir dir;
    // Keeps the fixture's extension from its first dot on; a fixture name must contain a dot,
    // since strchr returns null without one.
    const std::string name = std::string("variant") + std::strchr(GetParam().name, '.');
    std::size_t round = 0;
    auto probe = [&](const std::string& bytes) {
        const std::string path = dir.write(name, bytes);
        Probe(path, 0);
        Probe(path, kCodes[round++ % std::size(kCodes)]);
    };

    const std::size_t size = original.size();
    // For files under 128 bytes, size - 128 wraps to a huge value, which the cut <= size check
    // skips.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{39}, std::size_t{40},
                            std::size_t{41}, std::size_t{100}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                            std::size_t{1000}, std::size_t{4096}, size / 3, size / 2, size - 128, size - 1}) {
        if (cut <= size)
            probe(original.substr(0, cut));
        if (HasFatalFailure())
            return;
    }
    // Seeding with the file size repeats the same flips on every run of an unchanged fixture.
    std::mt19937 rng(static_cast<unsigned>(size));
    for (int variant = 0; variant < 24; ++variant) {
        std::string bytes = original;
        for (int flip = 0; flip < 8; ++flip) {
            // Most flips hit the head, where the structures are.
            const std::size_t span = flip < 6 ? std::min<std::size_t>(size, 4096) : size;
            bytes[rng() % span] ^= static_cast<char>(1u << (rng() % 8));
        }
        probe(bytes);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Robustness, ::testing::ValuesIn(RealFixtures().begin(), RealFixtures().end()),
                         [](const auto& p) { return RowName(p.param.name); });

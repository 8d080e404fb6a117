// Every real fixture of the probe tests goes through detection and the
// dispatch: only the files meant for it (play lists, unknown bytes) reach the
// analyser for unrecognised files.
#include "tests/probe/MediaFixtures.h"
#include "tests/probe/ProbeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

void ExpectOnlyListsUnrecognised(const std::string& folder)
{
    int probed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
            continue;
        const std::string name = entry.path().filename().string();
        const ProbeInfo info = ProbeMachine(entry.path().string());
        ++probed;
        const bool meant = name.ends_with(".m3u") || name.ends_with(".pls") || name.ends_with(".cue") ||
                           name.ends_with(".txt") || name.ends_with(".png") || name.ends_with(".srt");
        if (!meant) {
            EXPECT_STRNE(info.container, "未対応形式") << name << " format " << info.format;
        }
    }
    EXPECT_GT(probed, 10);
}

TEST(DispatchCorpus, OnlyFilesMeantForItAreUnrecognised)
{
    ExpectOnlyListsUnrecognised(FixtureFolder());
    ExpectOnlyListsUnrecognised(MediaFixtureFolder());
    ExpectOnlyListsUnrecognised(EncoderFixtureFolder());
}

} // namespace

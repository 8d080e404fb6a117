// The command line, the start decision, the records a command line sends and
// the finder, against a plain socket peer of the test's own.
#include "app/shell/InstanceFinder.h"
#include "app/shell/QZCommandLineInfo.h"
#include "app/shell/StartDecision.h"
#include "library/document/QuazelApp.h"
#include "platform/InstanceChannel.h"
#include "tests/app/RecordingPeer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// One command line with the values it must yield; the last five fields follow the order of the
// checks in the test body.
struct ParseCase {
    std::vector<std::string> args;
    std::string file;
    std::string find;
    std::string script;
    std::string arg1;
    bool noActivate;
};

class ParseParamTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseParamTest, FillsTheValues)
{
    CQZCommandLineInfo info;
    info.ParseCommandLine(GetParam().args);
    EXPECT_EQ(info.m_strFileName, GetParam().file);
    // The case has no field for the command, since it follows from the file: {"-f", "x"} names no
    // file and must give FileNew, while {"a.qz", "-f"} must give FileOpen.
    EXPECT_EQ(info.m_nShellCommand, GetParam().file.empty() ? CQZCommandLineInfo::FileNew : CQZCommandLineInfo::FileOpen);
    EXPECT_EQ(info.m_strFind, GetParam().find);
    EXPECT_EQ(info.m_strScript, GetParam().script);
    EXPECT_EQ(info.m_strArgs[0], GetParam().arg1);
    EXPECT_EQ(info.m_bNoActivate, GetParam().noActivate);
}

// The rows sit on the edges of the parser: a trailing "-f" has no value and leaves the search
// empty, "-X a b" ends with "b" as the file, and letter case counts, as "-p" sets the flag and
// "-P" does not. A leading slash starts a path, not a switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseParamTest,
    testing::Values(ParseCase{{"-f", "x"}, "", "x", "", "", false},
                    ParseCase{{"a.qz", "-f"}, "a.qz", "", "", "", false},
                    ParseCase{{"-X", "a", "b"}, "b", "", "", "", false},
                    ParseCase{{"-P", "a.qz"}, "a.qz", "", "", "", false},
                    ParseCase{{"-p", "a.qz"}, "a.qz", "", "", "", true},
                    ParseCase{{"-1", "v", "-t", "s.js"}, "", "", "s.js", "v", false},
                    ParseCase{{"/home/u/a.qz"}, "/home/u/a.qz", "", "", "", false}));

// The start settings come first, then the decision they must lead to; the name only labels a
// failing row.
struct DecisionCase {
    const char* name;
    std::vector<std::string> args;
    int autoOpen;
    std::string lastDoc;
    std::vector<std::string> recent;
    std::string file;
    bool firstRun;
    bool choice;
};

TEST(StartDecision, FollowsTheCommandLineTheLastFileAndTheRecentList)
{
    // The rows walk down the precedence: a file on the command line beats the last file, which
    // beats the first recent entry. A recent list holding just an empty string counts as no list,
    // so it is still a first run. With auto open at 0 the last file and the recent list are both
    // ignored and the choice is shown instead.
    const DecisionCase cases[] = {
        {"command line", {"/x/a.qz"}, 1, "/l.qz", {"/r.qz"}, "/x/a.qz", false, false},
        {"last file", {}, 1, "/l.qz", {"/r.qz"}, "/l.qz", false, false},
        {"first recent", {}, 1, "", {"/r.qz", "/s.qz"}, "/r.qz", false, false},
        {"first run", {}, 1, "", {}, "", true, false},
        {"empty recent entry", {}, 1, "", {""}, "", true, false},
        {"auto open off", {}, 0, "/l.qz", {"/r.qz"}, "", false, true},
        {"auto open off, never a library", {}, 0, "", {}, "", false, true},
        {"switches only", {"-f", "x"}, 1, "/l.qz", {}, "/l.qz", false, false},
    };
    for (const DecisionCase& c : cases) {
        CQZCommandLineInfo info;
        info.ParseCommandLine(c.args);
        const StartDecision d = DecideStartFile(info, c.autoOpen, c.lastDoc, c.recent);
        EXPECT_EQ(d.file, c.file) << c.name;
        EXPECT_EQ(d.firstRun, c.firstRun) << c.name;
        EXPECT_EQ(d.ShowsChoice(), c.choice) << c.name;
    }
}

// Reduces records to their types, so that one vector comparison checks number and order together.
std::vector<std::uint32_t> Types(const std::vector<HandOverRecord>& records)
{
    std::vector<std::uint32_t> types;
    for (const HandOverRecord& r : records)
        types.push_back(r.type);
    return types;
}

TEST(HandOverRecords, AreMadeInTheSendingOrder)
{
    CQZCommandLineInfo script;
    script.ParseCommandLine({"-t", "s.js"});
    // The nine arguments share type 20 and carry their index in the upper 16 bits: 20, 65556 (20 +
    // 65536), 131092 and so on. The script itself follows as 21, so a receiver has the arguments
    // before it runs the script.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 9; ++i)
        expected.push_back(20 | (i << 16));
    expected.push_back(21);
    EXPECT_EQ(Types(MakeHandOverRecords(script)), expected);
    // Argument slots go out even when the command line left them empty.
    EXPECT_EQ(MakeHandOverRecords(script)[0].text, "");

    CQZCommandLineInfo argument;
    argument.ParseCommandLine({"-1", "v"});
    // Arguments mean nothing without a script, so "-1 v" alone produces no record.
    EXPECT_TRUE(MakeHandOverRecords(argument).empty());

    CQZCommandLineInfo both;
    both.ParseCommandLine({"-d", "http://x/", "-f", "猫"});
    // The order is fixed by the records, not by the command line: "-d" was given first, yet the
    // search (30) leads.
    EXPECT_EQ(Types(MakeHandOverRecords(both)), (std::vector<std::uint32_t>{30, 31}));
    EXPECT_EQ(MakeHandOverRecords(both)[0].text, "猫");
}

TEST(SendCommandLine, SendsEachRecordWithItsNulAndWaitsForTheAnswer)
{
    TempDir dir;
    CQuazelApp app(dir.path() + "/");
    RecordingPeer peer(dir.file("1.sock"), "lib.qz");
    CQZCommandLineInfo info;
    info.ParseCommandLine({"-t", "s.js", "-2", "two", "-f", "猫", "-d", "http://x/"});
    app.SendCommandLine(dir.file("1.sock"), MakeHandOverRecords(info));
    const std::vector<HandOverRecord> received = peer.Received();
    // One search, one "-d" record, nine arguments and the script make 12.
    ASSERT_EQ(received.size(), 12u);
    EXPECT_EQ(received[0].type, 30u);
    // The cat character takes three bytes in UTF-8 and the NUL a fourth. The explicit length keeps
    // that NUL in the expected string, which would otherwise end before it.
    EXPECT_EQ(received[0].text, std::string("猫\0", 4));
    EXPECT_EQ(received[1].type, 31u);
    EXPECT_EQ(received[3].type, 20u | (1u << 16));
    EXPECT_EQ(received[3].text, std::string("two\0", 4));
    // Argument 0 was not given, so only its NUL travels; "-2" fills index 1, which is why "two"
    // arrived one record later.
    EXPECT_EQ(received[2].text, std::string("\0", 1));
    EXPECT_EQ(received[11].type, 21u);
}

TEST(InstanceFinder, AsksForTheFileAndRaisesOnlyWhenAsked)
{
    TempDir dir;
    const std::string folder = dir.path() + "/";
    RecordingPeer other(folder + "1.sock", "other.qz");
    RecordingPeer peer(folder + "2.sock", "lib.qz");
    EXPECT_EQ(FindInstanceSocketIn(folder, "lib.qz", false), folder + "2.sock");
    // The peer keeps what it received, so the list checked after the next search repeats this
    // entry.
    EXPECT_EQ(Types(peer.Received()), (std::vector<std::uint32_t>{kRecordWhichFile}));
    EXPECT_EQ(FindInstanceSocketIn(folder, "lib.qz", true), folder + "2.sock");
    EXPECT_EQ(Types(peer.Received()),
              (std::vector<std::uint32_t>{kRecordWhichFile, kRecordWhichFile, kRecordComeToFront}));
    // Names compare exactly: another case is another file.
    EXPECT_EQ(FindInstanceSocketIn(folder, "LIB.qz", true), "");
    // One question from each of the three searches; a request to come to the front would have made
    // it more.
    EXPECT_EQ(Types(other.Received()).size(), 3u);
}

TEST(InstanceFinder, RemovesASocketNobodyListensOn)
{
    TempDir dir;
    // Binding creates the socket file, and closing the descriptor does not remove it, which leaves
    // a name that refuses connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file("7.sock");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(FindInstanceSocketIn(dir.path() + "/", "lib.qz", false), "");
    // The finder itself has to clear the dead name, as nothing else in this test deletes it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

// The program, skin and library commands with a player that records its
// arguments: bookmarks played from their frame, built-in commands after the
// reply, key maps kept in the program folder, other libraries in this or a new
// instance, per-skin values and the program's names.
#include "tests/skinhost/ScriptCommandFixture.h"

#include "app/keys/KeyMap.h"
#include "library/document/IShellHost.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A shell whose key map is the program's own: loading a missing file creates it.
class KeyMapShell : public IShellHost {
public:
    bool HasMainWindow() const override { return false; }
    bool FindInstanceWindow(const std::string&, bool) override { return false; }
    void PostToMainWindow(unsigned, std::uintptr_t, std::intptr_t) override {}
    void SaveLayout() override {}
    void LoadLayout() override {}
    void ReloadCommandBars() override {}
    void ApplyStyle(const std::string&) override {}
    bool AskLibraryName(std::string&) override { return false; }
    // Records each path that gets through, so a test can tell a refused name from an accepted one.
    // The key map itself is dropped on return; what remains is the file that Load creates.
    void LoadKeyMap(const std::string& path) override
    {
        loaded.push_back(path);
        CKeyMap keys;
        keys.Load(path);
    }
    std::uint16_t FindKeyForCommand(unsigned) override { return 0; }
    void RegisterFileAssociation() override {}

    std::vector<std::string> loaded;
};

// Program1 is a script that records its arguments and Param1 is "<sec>", so a play shows up as two
// entries, the start second and the movie's path. Exec goes through the page and lets the waiting
// actions run after the reply; Run only counts them in `deferred`. Tests that play through Exec
// then collect the result with Played().
class ScriptProgramCommandTest : public ScriptCommandTest {
protected:
    void SetUp() override
    {
        ScriptCommandTest::SetUp();
        m_out = m_data.file("args");
        const std::string player = m_data.file("player.sh");
        // The arguments go to a file named after the script and are renamed to m_out at the end,
        // so Played() does not see half a recording.
        std::ofstream(player) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.part\"\nmv \"$0.part\" '" << m_out << "'\n";
        fs::permissions(player, fs::perms::owner_all);
        m_app->WriteProfileString("Option", "Program1", player);
        m_app->WriteProfileString("Option", "Param1", "<sec>");
    }
    void TearDown() override
    {
        m_app->WriteProfileString("Option", "Program1", "");
        m_app->WriteProfileString("Option", "Param1", "");
        // The key map test installs a shell that lives only in its own body, so the program must
        // let go of the pointer before anything asks for it again.
        theApp().SetShellHost(nullptr);
        ScriptCommandTest::TearDown();
    }

    // What the player got, one entry per argument; waits for it to run.
    std::vector<std::string> Played()
    {
        if (!WaitFor([&] { return fs::exists(m_out); }))
            return {};
        const std::string data = ReadFileForTest(m_out);
        // Without the removal the next call would return this play again instead of waiting for
        // its own.
        fs::remove(m_out);
        std::vector<std::string> args;
        // The split relies on the NUL the script writes after each argument. An empty argument
        // becomes an empty entry.
        for (std::size_t pos = 0; pos < data.size();) {
            const std::size_t end = data.find('\0', pos);
            args.push_back(data.substr(pos, end - pos));
            pos = end + 1;
        }
        return args;
    }
    // Makes a real one-second clip, so that its frame rate can be read from the file. If ffmpeg
    // fails, the test is marked as failed but the path is still returned.
    std::string MakeClip(const std::string& name, const std::string& rate)
    {
        const std::string path = m_data.file(name);
        const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=s=64x48:r=" + rate, "-t", "1", "-c:v", "mpeg4", path});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return path;
    }

    std::string m_out;
};

// Values for last_date, file_date and regist_date, in the order the inserts below name them.
const char* const kDates = "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01 00:00:00'";

TEST_F(ScriptProgramCommandTest, BookmarksPlayFromTheirFrame)
{
    const std::string pal = MakeClip("pal.mp4", "25");
    // The three kinds of `video` text decide where the frame rate comes from: movie 10 states it,
    // movie 11 says nothing of it, and movie 12 has "fps" without a number. The bookmarks carry a
    // movie's name and, in most rows, a frame number in "[(". No row here has the path /m/axb.mp4;
    // that movie comes with the fixture's library.
    Sql(std::string("INSERT INTO movie (movie_id, movie_name, movie_path, video, last_date, file_date, regist_date) "
                    "VALUES (10, 'clip', '/m/clip.mp4', 'MPEG-4 640x480 29.97fps', ") + kDates + "),"
        "(11, 'pal', '" + pal + "', 'MPEG-4 64x48', " + kDates + "),"
        "(12, 'dot', '" + pal + "', 'MPEG-4 .fps', " + kDates + "),"
        "(13, 'ab', '/m/ab.mp4', '', " + kDates + "),"
        "(14, 'abc', '/m/abc.mp4', '', " + kDates + ");\n"
        "INSERT INTO bookmark (movie_id, movie_name, movie_path, view_count, last_date, file_date, regist_date) VALUES "
        "(10, 'clip[(000300)12-00-00]', 'b10.jpg', 0, " + kDates + "),"
        "(11, 'pal[(300)]', 'b11.jpg', 0, " + kDates + "),"
        "(12, 'clip shot', 'b12.jpg', 0, " + kDates + "),"
        "(13, 'abc[(0)]', 'b13.jpg', 0, " + kDates + "),"
        "(14, 'axb[(0)]', 'b14.jpg', 0, " + kDates + "),"
        "(15, 'AXB[(0)]', 'b15.jpg', 0, " + kDates + "),"
        "(16, 'dot[(50)]', 'b16.jpg', 0, " + kDates + "),"
        "(17, 'zz[(1)]', 'b17.jpg', 0, " + kDates + ")");

    // The start second is the frame divided by the rate: 300 / 29.97 is just over 10, 300 / 25 is
    // 12 and 50 / 25 is 2. The zeros in 000300 do not make it octal, which would be 192 and give
    // second 6.
    const struct {
        int bookmark;
        std::vector<std::string> played;
    } plays[] = {
        {10, {"10", "/m/clip.mp4"}},   // 300 / 29.97
        {11, {"12", pal}},             // the file's 25 frames a second
        {12, {"0", "/m/clip.mp4"}},    // no frame in the name
        {13, {"0", "/m/abc.mp4"}},     // the longest name wins
        {14, {"0", "/m/axb.mp4"}},     // "a_b" is no pattern
        {15, {"0", "/m/axb.mp4"}},     // ASCII letter case ignored, as LIKE does
        {16, {"2", pal}},              // ".fps" is no rate
    };
    for (const auto& p : plays) {
        EXPECT_EQ(Exec("execBookmark?id=" + std::to_string(p.bookmark) + "&player=1"), "") << p.bookmark;
        EXPECT_EQ(Played(), p.played) << p.bookmark;
    }
    // Each play above raised its bookmark's count by one; bookmark 17 has not been asked for yet.
    // The inner SELECT sorts the rows before they are joined.
    EXPECT_EQ(Sql("SELECT group_concat(view_count) FROM (SELECT view_count FROM bookmark WHERE movie_id >= 10 "
                  "ORDER BY movie_id)"),
              "1,1,1,1,1,1,1,0\n");

    // No movie of that name: the message, nothing played, the row unchanged.
    m_noBoxes.Expect("ブックマークと同名の再生可能ファイルが登録されていません", IDOK);
    EXPECT_EQ(Exec("execBookmark?id=17&player=1"), "");
    EXPECT_EQ(Sql("SELECT view_count FROM bookmark WHERE movie_id = 17"), "0\n");
    // The count goes up in the request; the play waits for the reply.
    const CommandAnswer answer = Run("execBookmark", {{"id", "10"}, {"player", "1"}});
    EXPECT_EQ(answer.deferred, 1u);
    EXPECT_EQ(Sql("SELECT view_count FROM bookmark WHERE movie_id = 10"), "2\n");
    // Run leaves the play waiting, so there is no recording although the count has already gone
    // up.
    EXPECT_FALSE(fs::exists(m_out));
}

TEST_F(ScriptProgramCommandTest, ExecPlaysAfterTheReply)
{
    EXPECT_EQ(Run("exec", {{"mv", "2"}, {"player", "1"}, {"start", "7"}}).deferred, 1u);
    EXPECT_EQ(Exec("exec?mv=2&player=1&start=7"), "");
    EXPECT_EQ(Played(), (std::vector<std::string>{"7", "/m/yby.mp4"}));
    // Movie 0 in the request stands for the focused one, here movie 3.
    m_view->m_focusId = 3;
    Exec("exec?mv=0&player=1&start=0");
    EXPECT_EQ(Played(), (std::vector<std::string>{"0", "/m/zzz.mp4"}));
    // A page whose __qzexec takes the play over.
    Eval(*m_view, "qz.execHandler = function () { return 1; }; 0");
    Exec("exec?mv=2&player=1&start=0");
    Exec("exec?mv=3&player=1&start=0");
    Eval(*m_view, "qz.execHandler = null; 0");
    // A play that does not happen cannot be waited for, so one more request without the handler
    // marks the end: the recording must be that of movie 8. The apostrophe in its path arrives
    // unchanged.
    Exec("exec?mv=8&player=1&start=0");
    EXPECT_EQ(Played(), (std::vector<std::string>{"0", "/m/it's.mp4"}));
}

TEST_F(ScriptProgramCommandTest, AppCmdSendsItsCommandAfterTheReply)
{
    const CommandAnswer answer = Run("appCmd", {{"id", "902"}});
    EXPECT_EQ(answer.deferred, 1u);
    EXPECT_TRUE(m_frame->sent.empty());
    EXPECT_EQ(Exec("appCmd?id=902"), "");
    ASSERT_TRUE(WaitFor([&] { return !m_frame->sent.empty(); }));
    // A single entry: the request made through Run above was only counted, not sent.
    EXPECT_EQ(m_frame->sent, (std::vector<unsigned>{32772}));
    // An id without a command leaves nothing to do after the reply.
    EXPECT_EQ(Run("appCmd", {{"id", "5"}}).deferred, 0u);
}

TEST_F(ScriptProgramCommandTest, SwitchKeyLoadsOnlyPlainNamesOfTheProgramFolder)
{
    KeyMapShell shell;
    theApp().SetShellHost(&shell);
    // Separators of either kind, a colon, the two dot names and the empty name are all refused
    // before the shell is asked.
    for (const char* name : {"../x", "a/b", "..", ".", "", "x\\y", "a:b"})
        Run("switchKey", {{"name", name}});
    EXPECT_TRUE(shell.loaded.empty());
    // Loading a missing key map creates it, so a name that slipped through would leave a .qzk
    // file. The search covers the program folder and what is below it; "../x" would end up outside
    // and is checked on its own.
    const ChildResult found = RunChild({"/usr/bin/find", ProgramFolder(), "-name", "*.qzk"});
    EXPECT_EQ(found.out, "");
    EXPECT_FALSE(fs::exists(ProgramFolder() + "../x.qzk"));
    Run("switchKey", {{"name", "my keys"}});
    EXPECT_EQ(shell.loaded, (std::vector<std::string>{ProgramFolder() + "my keys.qzk"}));
    EXPECT_TRUE(fs::exists(ProgramFolder() + "my keys.qzk"));
    // The program folder outlives the test, and a file left here would be found by the search
    // above in the next run.
    fs::remove(ProgramFolder() + "my keys.qzk");
}

TEST_F(ScriptProgramCommandTest, SwitchDBOpensAnotherLibraryHereOrInANewInstance)
{
    // A new instance gets the path as one argument, blank and quote included.
    const std::string lib = m_data.file("my \"lib\" 2.qz");
    fs::copy_file(LibraryPath(), lib);
    const std::string stand = m_data.file("instance.sh");
    // Records into m_out like the player does, so Played() also shows what a new instance was
    // started with.
    std::ofstream(stand) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << m_out << ".part'\nmv '" << m_out << ".part' '"
                         << m_out << "'\n";
    fs::permissions(stand, fs::perms::owner_all);
    m_view->SetInstanceProgram(stand);
    EXPECT_EQ(Exec("switchDB?name=" + lib + "&new=1"), "");
    EXPECT_EQ(Played(), (std::vector<std::string>{lib}));
    // A name without folder or extension is a library of the program folder.
    fs::create_directories(ProgramFolder() + "libs");
    // Overwriting lets the test run again when an earlier one stopped before its clean-up.
    fs::copy_file(LibraryPath(), ProgramFolder() + "libs/t.qz", fs::copy_options::overwrite_existing);
    Exec("switchDB?name=libs/t&new=1");
    EXPECT_EQ(Played(), (std::vector<std::string>{ProgramFolder() + "libs/t.qz"}));

    // A missing file: the message, and the library stays.
    std::string programFolder = ProgramFolder();
    // The expected message brings its own slash, so the one at the end of the folder goes.
    programFolder.pop_back();
    m_noBoxes.Expect("指定した管理ファイルを開けませんでした。\n" + programFolder + "/none.qz", IDOK);
    Exec("switchDB?name=none&new=0");
    // Run does not carry out the switch it reports, so the document still has no path after this
    // and after the failed attempt.
    EXPECT_EQ(Run("switchDB", {{"name", "libs/t"}, {"new", "0"}}).deferred, 1u);
    EXPECT_EQ(m_doc->GetPathName(), "");

    // In this instance the library opens after the reply.
    Exec("switchDB?name=libs/t&new=0");
    ASSERT_TRUE(WaitFor([&] { return m_doc->GetPathName() == ProgramFolder() + "libs/t.qz"; }));
    fs::remove_all(ProgramFolder() + "libs");
}

TEST_F(ScriptProgramCommandTest, ValuesAndNamesOfTheProgram)
{
    // Values are kept per skin: a page request uses the document's skin name, a side request an
    // empty one. The same key can therefore hold "main" and "side" at once, and the table below
    // lists the empty skin first.
    m_doc->m_strSkin = "test";
    Exec("writeProfile?key=k&value=main");
    Run("writeProfile", {{"key", "k"}, {"value", "side"}}, true);
    EXPECT_EQ(Exec("getProfile?key=k&def=d"), "main");
    EXPECT_EQ(Run("getProfile", {{"key", "k"}, {"def", "d"}}, true).result, "side");
    EXPECT_EQ(Exec("getProfile?key=other&def=d"), "d");
    EXPECT_EQ(Sql("SELECT skin, key, value FROM profile ORDER BY skin"), "|k|side\ntest|k|main\n");

    std::string programFolder = ProgramFolder();
    programFolder.pop_back();
    m_doc->m_strThumbFolder = "/thumbs";
    m_doc->m_strExtension = "ext";
    // getArgv counts from 1, so the array's places 0 to 8 answer to the ids 1 to 9, and the ids 0
    // and 10 on either side give an empty text.
    m_app->m_strArgs[0] = "one";
    m_app->m_strArgs[8] = "nine";
    // The doubled quote is SQL for a single one, so the folder is /a'b; the answer escapes it with
    // a backslash for the script.
    Sql("INSERT INTO watch (dir, auto, watch) VALUES ('/a''b', 1, 0), ('/c', 0, 1)");
    const struct {
        const char* request;
        std::string answer;
    } names[] = {
        {"getAppDir?", programFolder},
        {"getThumDir?", "/thumbs"},
        {"getSkinName?", "test"},
        {"getExtensionName?", "ext"},
        {"getDBName?", ""},
        {"getArgv?id=1", "one"},
        {"getArgv?id=9", "nine"},
        {"getArgv?id=0", ""},
        {"getArgv?id=10", ""},
        {"getWatchList?", "[{'dir':'/a\\'b','auto':'1','watch':'0'},{'dir':'/c','auto':'0','watch':'1'}]"},
    };
    for (const auto& n : names)
        EXPECT_EQ(Exec(n.request), n.answer) << n.request;

    // The skin changes after the reply; the extension at once.
    EXPECT_EQ(Run("changeSkin", {{"name", "other"}}).deferred, 1u);
    // Run has only counted the change. The same request through Exec below carries it out, and the
    // test has to wait for that.
    EXPECT_EQ(m_doc->m_strSkin, "test");
    Exec("changeSkin?name=other");
    ASSERT_TRUE(WaitFor([&] { return m_doc->m_strSkin == "other"; }));
    Exec("changeExtension?name=pane");
    EXPECT_EQ(m_doc->m_strExtension, "pane");
}

}  // namespace

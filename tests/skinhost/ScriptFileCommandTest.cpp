// The file, page and log commands: the small file store beside the skin page
// and in the temporary folder, the names it refuses, folder listings compared
// with find, a player that records its arguments, the page calls and the log.
#include "tests/skinhost/ScriptCommandFixture.h"

#include "library/search/ScriptEscape.h"
#include "skinhost/mainview/ScriptFileName.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test starts with an empty store folder and no temp folder, and the document's skin page is
// set to a path inside the store. Page requests therefore work on Store(), side requests on temp/
// below the program folder. Run hands back the command's answer directly, while Exec sends the
// request the way the page does.
class ScriptFileCommandTest : public ScriptCommandTest {
protected:
    void SetUp() override
    {
        ScriptCommandTest::SetUp();
        // Both folders lie under the program folder, so files from an interrupted run could still
        // be there. They would change the results, since writeFile with truncate 0 appends to what
        // exists.
        fs::remove_all(Store());
        fs::remove_all(ProgramFolder() + "temp");
        fs::create_directories(Store());
        m_doc->m_strSkinPage = Store() + "store.htm";
    }
    void TearDown() override
    {
        fs::remove_all(Store());
        fs::remove_all(ProgramFolder() + "temp");
        // Program1 would otherwise go on naming a script of this test's own data folder.
        m_app->WriteProfileString("Option", "Program1", "");
        ScriptCommandTest::TearDown();
    }

    // The folder of the skin page the file commands work beside.
    static std::string Store() { return ProgramFolder() + "skin/store/"; }
    // Returns the full path written, or "" when the name is refused or the line could not be
    // stored. By default it appends as a page request.
    std::string Write(const std::string& name, const std::string& line, bool truncate = false, bool side = false)
    {
        return Run("writeFile", {{"name", name}, {"line", line}, {"truncate", truncate ? "1" : "0"}}, side).result;
    }
    // A program that writes each argument it gets, each followed by a NUL, to `out`.
    std::string RecordingPlayer(const std::string& out)
    {
        const std::string path = m_data.file("player.sh");
        // The script fills a .part file and renames it at the end, so a test that waits for `out`
        // to exist finds it complete. The temporary stream closes with this statement, before the
        // script is started. `out` stands in single quotes and must not contain one. A second call
        // replaces the script of the first.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << out << ".part'\nmv '" << out << ".part' '"
                            << out << "'\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

TEST_F(ScriptFileCommandTest, RefusesFileNamesThatLeaveTheirFolder)
{
    const std::string temp = ProgramFolder() + "temp/";
    fs::create_directories(Store() + "sub");
    fs::create_directories(Store() + "etc");
    // Dots and separators at the start and dots at the end are dropped, backslashes count as
    // slashes, and "." parts vanish: "\\etc\x.." becomes etc/x below the store. A ".." that is
    // left after that refuses the name, even where the path would stay inside, as in sub/../memo.
    // So does a name of which nothing remains, such as "...".
    const struct {
        const char* name;
        bool side;
        std::string path;   // "" refused
    } names[] = {
        {".memo.", false, Store() + "memo"},
        {"sub\\memo.txt", false, Store() + "sub/memo.txt"},
        {"sub/./memo.txt", false, Store() + "sub/memo.txt"},
        {"/etc/x", false, Store() + "etc/x"},
        {"\\\\etc\\x..", false, Store() + "etc/x"},
        {"../x", false, Store() + "x"},
        {"..\\x", false, Store() + "x"},
        {"a/../../x", false, ""},
        {"sub/../memo", false, ""},
        {"sub\\..\\..\\x", false, ""},
        {"...", false, ""},
        {"", false, ""},
        {".memo.", true, temp + "memo"},
        {"../x", true, temp + "x"},
        {"a/../x", true, ""},
    };
    for (const auto& n : names) {
        // Several rows resolve to the same file, so each write truncates; otherwise the second row
        // that ends at x would read back two lines.
        const CommandAnswer written = Run("writeFile", {{"name", n.name}, {"line", "l"}, {"truncate", "1"}}, n.side);
        EXPECT_EQ(written.result, n.path) << n.name;
        if (!n.path.empty())
            EXPECT_EQ(ReadFileForTest(n.path), "l\r\n") << n.name;
        else
            EXPECT_EQ(Run("readFile", {{"name", n.name}}, n.side).result, "[]") << n.name;
        // The pure rule gives the same.
        EXPECT_EQ(ResolveScriptFileName(n.name, n.side ? temp : Store()), n.path) << n.name;
    }
    // The explicit length keeps the NUL and the b in the string; built from the bare literal it
    // would end after the a and be a valid name.
    EXPECT_EQ(ResolveScriptFileName(std::string("a\0b", 3), Store()), "");
    // Nothing was written beside the store or at the root.
    EXPECT_FALSE(fs::exists(ProgramFolder() + "skin/x"));
    // temp/ lies directly below the program folder, so this is where the side row "../x" would
    // land if its dots were followed.
    EXPECT_FALSE(fs::exists(ProgramFolder() + "x"));
    EXPECT_FALSE(fs::exists("/etc/x"));

    // deleteFile keeps to the same names.
    std::ofstream(ProgramFolder() + "skin/keep") << "k";
    // The name resolves to keep inside the store, where there is no such file, so the one a level
    // higher stays.
    Run("deleteFile", {{"name", "../keep"}});
    EXPECT_TRUE(fs::exists(ProgramFolder() + "skin/keep"));
    fs::remove(ProgramFolder() + "skin/keep");
    // Backslash and final dot are resolved as in writeFile, so this reaches the sub/memo.txt that
    // the table's rows wrote.
    Run("deleteFile", {{"name", "sub\\memo.txt."}});
    EXPECT_FALSE(fs::exists(Store() + "sub/memo.txt"));
    Run("deleteFile", {{"name", "memo"}}, true);
    EXPECT_FALSE(fs::exists(temp + "memo"));
    // sub is empty by now and a plain remove would succeed, so its staying shows that deleteFile
    // leaves folders alone.
    Run("deleteFile", {{"name", "sub"}});
    EXPECT_TRUE(fs::is_directory(Store() + "sub"));
}

TEST_F(ScriptFileCommandTest, AppendsLinesAndReadsThemBack)
{
    EXPECT_EQ(Write("memo", "a"), Store() + "memo");
    EXPECT_EQ(Write("memo", "b"), Store() + "memo");
    EXPECT_EQ(Exec("readFile?name=memo"), "['a','b']");
    EXPECT_EQ(Write("memo", "c", true), Store() + "memo");
    // cmp compares the bytes: the truncating write has dropped a and b, and the line ends with CR
    // LF.
    EXPECT_EQ(RunChild({"/usr/bin/cmp", Store() + "memo", m_data.write("expected", "c\r\n")}).exitCode, 0);

    // Quotes and Japanese round-trip; a file of an older installation reads as code page 932.
    Write("quotes", "it's \"日本\"", true);
    EXPECT_EQ(Exec("readFile?name=quotes"), "['it\\'s \\\"日本\\\"']");
    std::ofstream(Store() + "old.txt", std::ios::binary) << "\x93\xfa\x96\x7b\r\nx\ny\r";
    // Lines end at LF, and a CR goes only when it stands right before one. The last line has no
    // LF, so it still counts as a line and keeps its CR.
    EXPECT_EQ(Exec("readFile?name=old.txt"), "['日本','x','y\\r']");
    std::ofstream(Store() + "empty.txt", std::ios::binary);
    EXPECT_EQ(Exec("readFile?name=empty.txt"), "[]");
    EXPECT_EQ(Exec("readFile?name=missing.txt"), "[]");

    // A page's writeFile goes beside the skin page, a side request's into the temporary folder.
    EXPECT_EQ(Exec("writeFile?name=page&line=p&truncate=0"), Store() + "page");
    // The side script leaves its answer in window.sideAnswer, and the wait ends once that is
    // defined. Both requests use the name page, so the two contents read below show that the
    // folders are kept apart.
    ASSERT_TRUE(m_view->ExecSideScript("window.sideAnswer = window.external.execCmd('writeFile?name=page&line=s&truncate=0')"));
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "window.sideAnswer !== undefined").toBool(); }));
    EXPECT_EQ(Eval(*m_view, "window.sideAnswer").toString().toStdString(), ProgramFolder() + "temp/page");
    EXPECT_EQ(ReadFileForTest(ProgramFolder() + "temp/page"), "s\r\n");
    EXPECT_EQ(ReadFileForTest(Store() + "page"), "p\r\n");
}

TEST_F(ScriptFileCommandTest, AFolderOrFifoIsAFileThatCannotBeOpened)
{
    fs::create_directories(Store() + "folder");
    // Opening a FIFO blocks until another process opens the other end, so a command that opened it
    // like a plain file would hang here.
    ASSERT_EQ(::mkfifo((Store() + "fifo").c_str(), 0600), 0);
    for (const char* name : {"folder", "fifo"}) {
        EXPECT_EQ(Write(name, "x"), "") << name;
        EXPECT_EQ(Run("readFile", {{"name", name}}).result, "[]") << name;
    }
    m_app->WriteProfileString("Option", "Program1", "/bin/true");
    Run("execFile", {{"name", "fifo"}, {"player", "1"}});
    EXPECT_TRUE(fs::is_fifo(Store() + "fifo"));
    EXPECT_TRUE(fs::is_directory(Store() + "folder"));
}

TEST_F(ScriptFileCommandTest, AnswersNothingForALineNotWrittenWhole)
{
    Write("big", "start", true);
    // A file-size limit stands in for a full disk: the write stops short.
    struct sigaction ignore {}, previous {};
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error the command can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit goes down, so the old value can be put back without privileges. The file
    // already holds the 7 bytes of "start" and CR LF, which leaves room for 93 of the 1002 bytes
    // to come.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answer is checked only after limit and signal are restored, because the limit holds for
    // every file the process writes, a redirected test log included.
    const std::string answer = Write("big", std::string(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(Write("big", "end"), Store() + "big");
}

TEST_F(ScriptFileCommandTest, ListsFolderEntriesAsFindDoes)
{
    const std::string dir = m_data.file("list");
    fs::create_directories(dir + "/pages.HTM");
    for (const char* name : {"b.htm", "A.htm", "c.HTM", "d.html", "e.htm.bak", ".hidden.htm", "日本.htm", "x.txt"})
        std::ofstream(dir + "/" + name) << "x";
    // find gives the reference: direct children only, letter case ignored, hidden names and
    // folders included. The folder is passed in the variable D so that the shell does not parse
    // it, and LC_ALL=C sorts by byte value, which puts A.htm before b.htm.
    const ChildResult found = RunChild({"/bin/sh", "-c", "find \"$D\" -mindepth 1 -maxdepth 1 -iname '*.htm' "
                                                         "-printf '%f\\n' | LC_ALL=C sort"},
                                       {{"D", dir}});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    std::string expected = "[";
    std::size_t pos = 0;
    while (pos < found.out.size()) {
        const std::size_t end = found.out.find('\n', pos);
        const std::string name = found.out.substr(pos, end - pos);
        expected += "{'name':'" + EscapeJsString(name) + "','isDir':'" + (name == "pages.HTM" ? "1" : "0") + "'},";
        pos = end + 1;
    }
    // Turns the comma after the last entry into the closing bracket. This needs at least one
    // match; with none it would overwrite the opening bracket.
    expected.back() = ']';
    EXPECT_EQ(Run("getFileList", {{"dir", dir}, {"filter", "*.htm"}}).result, expected);
    // A question mark stands for exactly one character, and a slash at the end of the folder makes
    // no difference.
    EXPECT_EQ(Run("getFileList", {{"dir", dir + "/"}, {"filter", "?.HTM"}}).result,
              "[{'name':'A.htm','isDir':'0'},{'name':'b.htm','isDir':'0'},{'name':'c.HTM','isDir':'0'}]");
    // The two marks match two characters, not bytes: 日本 takes six bytes in UTF-8.
    EXPECT_EQ(Run("getFileList", {{"dir", dir}, {"filter", "??.htm"}}).result, "[{'name':'日本.htm','isDir':'0'}]");
    EXPECT_EQ(Run("getFileList", {{"dir", dir}, {"filter", "*.none"}}).result, "[]");
    EXPECT_EQ(Run("getFileList", {{"dir", dir + "/missing"}, {"filter", "*"}}).result, "[]");
    // An empty folder is the root.
    EXPECT_EQ(Run("getFileList", {{"dir", ""}, {"filter", "pro?"}}).result, "[{'name':'proc','isDir':'1'}]");
    // A pattern of many stars on a long name answers at once.
    std::ofstream(dir + "/" + std::string(200, 'a')) << "x";
    // The name has no b, so a matcher that retries each star at each position would go through an
    // enormous number of splits before it gave up.
    EXPECT_EQ(Run("getFileList", {{"dir", dir}, {"filter", "*a*a*a*a*a*a*a*a*a*a*a*a*b"}}).result, "[]");

    EXPECT_EQ(Run("checkFile", {{"path", dir + "/b.htm"}}).result, "1");
    EXPECT_EQ(Run("checkFile", {{"path", dir}}).result, "1");
    EXPECT_EQ(Run("checkFile", {{"path", dir + "/none"}}).result, "0");
    // Here an empty path is no file, although getFileList takes an empty folder as the root.
    EXPECT_EQ(Run("checkFile", {{"path", ""}}).result, "0");
}

TEST_F(ScriptFileCommandTest, ExecFilePassesTheNameAsOneArgument)
{
    // If a shell saw this name, either substitution would create a file called pwned, which the
    // search below looks for. The double quote and the newline would split or end a carelessly
    // built command line.
    const std::string name = "a\"b $(touch pwned) `touch pwned`\nc.txt";
    ASSERT_EQ(Write(name, "x"), Store() + name);
    const std::string out = m_data.file("args");
    // The setting is a command line with its own quoting: it gives the program, then --first and
    // "two words" as separate arguments, and the file's path follows as the last one.
    m_app->WriteProfileString("Option", "Program1", "'" + RecordingPlayer(out) + "' --first 'two words'");
    EXPECT_EQ(Run("execFile", {{"name", name}, {"player", "1"}}).result, "");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    // The length is given because the literal holds NULs: 8 bytes for --first and 10 for "two
    // words", each with its NUL.
    EXPECT_EQ(ReadFileForTest(out), std::string("--first\0two words\0", 18) + Store() + name + std::string(1, '\0'));
    const ChildResult pwned = RunChild({"/usr/bin/find", ProgramFolder(), m_data.path(), fs::current_path().string(),
                                        "-maxdepth", "3", "-name", "pwned"});
    EXPECT_EQ(pwned.out, "");

    // Player 0 is the library's player when it has one, else Program0.
    fs::remove(out);
    m_doc->m_strPlayerProgram = RecordingPlayer(out);
    Run("execFile", {{"name", name}, {"player", "0"}});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    EXPECT_EQ(ReadFileForTest(out), Store() + name + std::string(1, '\0'));

    // A missing file or a missing program starts nothing.
    fs::remove(out);
    Run("execFile", {{"name", "missing.txt"}, {"player", "0"}});
    m_doc->m_strPlayerProgram.clear();
    Run("execFile", {{"name", name}, {"player", "7"}});
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ScriptFileCommandTest, PageCallsAndLogLinesTakeTheirTextLiterally)
{
    EXPECT_EQ(Exec("imageBox?src=it's%20a \"b\""), "");
    // %20 above is decoded to a blank, but %s is no hexadecimal pair and has to reach the page
    // unchanged.
    EXPECT_EQ(Exec("infoBar?text=100%s&hide=2"), "");
    EXPECT_EQ(Exec("execScript?script=window.events.push('50%d%s')"), "");
    EXPECT_EQ(TakeEvents(), "imageBoxImpl(it's a \"b\");infoBarImpl(100%s,2);50%d%s");

    testing::internal::CaptureStdout();
    // Types 0, 1 and 2 are printed, the values on either side are dropped. The texts carry printf
    // conversions, which would be replaced or would read stray arguments if a text were used as
    // the format.
    Run("trace", {{"text", "plain %s%n"}, {"type", "0"}});
    Run("trace", {{"text", "warned %d"}, {"type", "1"}});
    Run("trace", {{"text", "failed %x"}, {"type", "2"}});
    Run("trace", {{"text", "never"}, {"type", "3"}});
    Run("trace", {{"text", "never"}, {"type", "-1"}});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("plain %s%n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("warned %d"), std::string::npos) << printed;
    EXPECT_NE(printed.find("failed %x"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("never"), std::string::npos) << printed;
}

TEST_F(ScriptFileCommandTest, TheTextMenuOpensAfterTheReply)
{
    // Run only reports how many actions wait for the reply and does not carry them out, so "abc"
    // is missing from the list of opened menus below.
    const CommandAnswer answer = Run("showTextMenu", {{"text", "abc"}});
    EXPECT_EQ(answer.deferred, 1u);
    EXPECT_TRUE(m_frame->textMenus.empty());
    EXPECT_EQ(Exec("showTextMenu?text=日本 語"), "");
    ASSERT_TRUE(WaitFor([&] { return !m_frame->textMenus.empty(); }));
    EXPECT_EQ(m_frame->textMenus, (std::vector<std::pair<std::string, int>>{{"日本 語", 0}}));

    // A frame without a text menu says so once.
    class BareFrame : public IViewFrame {
    public:
        // Leaves ShowTextMenu out, so the calls below reach the one inherited from IViewFrame.
        void SendCommand(unsigned) override {}
        void EnableDrops(bool) override {}
        void PostCommand(unsigned) override {}
        void SetFindText(const std::string&) override {}
    } bare;
    testing::internal::CaptureStdout();
    bare.ShowTextMenu("a", 0);
    bare.ShowTextMenu("b", 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::size_t first = printed.find("テキストメニュー");
    EXPECT_NE(first, std::string::npos) << printed;
    // The search goes on just past the first hit, so a second message for "b" would be found.
    EXPECT_EQ(printed.find("テキストメニュー", first + 1), std::string::npos) << printed;
}

}  // namespace

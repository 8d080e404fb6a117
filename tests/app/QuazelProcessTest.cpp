// The program as users start it: two instances handing over, outside senders on
// the socket, the settings left behind, and the window under a real X server.
#include "platform/InstanceChannel.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A program left running while the test talks to it; ended with SIGTERM.
class Background {
public:
    Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& logPath)
    {
        m_pid = StartChild(argv, env, "/dev/null", logPath, logPath);
    }
    ~Background()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // SIGTERM, then the exit code (-1 when it did not end normally).
    int Terminate()
    {
        ::kill(m_pid, SIGTERM);
        const int status = WaitChild(m_pid);
        m_pid = -1;
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

template <class F>
bool WaitUntil(F condition, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// Shell functions of the scripts under X. `within SECONDS COMMAND...` runs the
// command until it succeeds, at most that many seconds: a bound in rounds of
// polls grows long on a busy machine, where each poll is slow. `shown TITLE`
// prints the first visible window of the title, `gone TITLE` succeeds when
// none shows, and `started` waits for the mark of the skin's start.
constexpr const char* kXFunctions =
    "within() { end=$(($(date +%s) + $1)); shift\n"
    "    until \"$@\"; do [ \"$(date +%s)\" -lt \"$end\" ] || return 1; sleep 0.1; done; }\n"
    "shown() { xdotool search --onlyvisible --name \"$1\" 2>/dev/null | head -n 1 | grep .; }\n"
    "gone() { ! xdotool search --onlyvisible --name \"$1\" >/dev/null 2>&1; }\n"
    "started() { within 60 test -s \"$STARTED\"; }\n";

class QuazelProcessTest : public LibraryFixture {
protected:
    QuazelProcessTest()
    {
        m_run = m_tmp.file("run");
        std::filesystem::create_directories(m_run);
        ::chmod(m_run.c_str(), 0700);
        std::filesystem::create_directories(m_tmp.file("home"));
        std::filesystem::create_directories(m_tmp.file("a"));
        std::filesystem::create_directories(m_tmp.file("b"));
        MakeLibrary(m_tmp.file("a/lib.qz"));
        MakeLibrary(m_tmp.file("b/lib.qz"));
        m_env = {{"HOME", m_tmp.file("home")},
                 {"XDG_RUNTIME_DIR", m_run},
                 {"XDG_DATA_HOME", m_tmp.file("home/data")},
                 {"XDG_CONFIG_HOME", m_tmp.file("home/config")},
                 {"QUAZEL_HOME", AppDir()},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                 {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox"}};
    }

    std::string Program() const { return AppDir() + "quazel"; }
    // A taglet that leaves a mark once the skin has started (side scripts write
    // into the program's temporary folder): the result list has taken the focus
    // by then, so keys sent to the window reach the program's key map and menus.
    // STARTED names the mark in the scripts' environment.
    void MarkSkinStart(std::map<std::string, std::string>& env) const
    {
        std::ofstream(AppDir() + "taglet/startup.js") << "qz.exec('writeFile?name=started.txt&truncate=1&line=1');\n";
        env["STARTED"] = AppDir() + "temp/started.txt";
    }
    std::string Folder() const { return m_run + "/quazel/"; }
    // The socket of a running instance.
    std::string SocketOf(const Background& process) const
    {
        return InstanceSocketPath(Folder(), static_cast<long>(process.Pid()));
    }
    bool Listening(const Background& process) const
    {
        struct stat st {};
        return ::stat(SocketOf(process).c_str(), &st) == 0;
    }
    // The searches in order, a repeat of the one before left out: the find box
    // records its text again when it loses the focus, and within the same second
    // the history keeps such a repeat, so whether it shows depends on timing.
    std::string History(const std::string& library) const
    {
        // The running program may be writing: the reader waits for its turn.
        return Sql(library, ".timeout 10000\nselect find_text from history h where find_text is not (select find_text from history p "
                            "where p.find_id < h.find_id order by p.find_id desc limit 1) order by find_id");
    }

    std::string m_run;
    std::map<std::string, std::string> m_env;
};

TEST_F(QuazelProcessTest, ASecondStartHandsItsCommandLineOverAndEnds)
{
    Background a({Program(), m_tmp.file("a/lib.qz")}, m_env, m_tmp.file("a.log"));
    ASSERT_TRUE(WaitUntil([&] { return Listening(a) || !a.Running(); })) << ReadFileForTest(m_tmp.file("a.log"));
    ASSERT_TRUE(a.Running()) << ReadFileForTest(m_tmp.file("a.log"));

    const ChildResult b = RunChild({Program(), m_tmp.file("b/lib.qz"), "-f", "猫", "-p"}, m_env);
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(History(m_tmp.file("a/lib.qz")), "猫\n");
    EXPECT_EQ(History(m_tmp.file("b/lib.qz")), "");

    EXPECT_EQ(RunChild({"/usr/bin/stat", "-c", "%a", Folder()}).out, "700\n");

    if (!HasTool("/usr/bin/socat")) {
        EXPECT_EQ(a.Terminate(), 0);
        GTEST_SKIP() << "socat is not installed";
    }
    const std::string record = EncodeRecord(30, std::string("犬\0", 4));
    ChildResult sent = RunChild({"/usr/bin/socat", "-", "UNIX-CONNECT:" + SocketOf(a)}, {}, record);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(History(m_tmp.file("a/lib.qz")), "猫\n犬\n");

    if (HasTool("/usr/bin/setpriv")) {
        const std::string other = EncodeRecord(30, std::string("鳥\0", 4));
        RunChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/socat", "-",
                  "UNIX-CONNECT:" + SocketOf(a)},
                 {}, other);
        EXPECT_EQ(History(m_tmp.file("a/lib.qz")), "猫\n犬\n");
    }

    const std::string socket = SocketOf(a);
    EXPECT_EQ(a.Terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(QuazelProcessTest, TheLastLibraryOpensAgainOnABareStart)
{
    {
        Background a({Program(), m_tmp.file("a/lib.qz")}, m_env, m_tmp.file("a.log"));
        ASSERT_TRUE(WaitUntil([&] { return Listening(a) || !a.Running(); }));
        ASSERT_TRUE(a.Running()) << ReadFileForTest(m_tmp.file("a.log"));
        EXPECT_EQ(a.Terminate(), 0);
    }
    const std::string ini = ReadFileForTest(AppDir() + "Quazel.ini");
    EXPECT_NE(ini.find("LastDoc=" + m_tmp.file("a/lib.qz")), std::string::npos) << ini;

    Background again({Program()}, m_env, m_tmp.file("again.log"));
    ASSERT_TRUE(WaitUntil([&] { return Listening(again) || !again.Running(); }));
    ASSERT_TRUE(again.Running()) << ReadFileForTest(m_tmp.file("again.log"));
    CInstanceConnection connection;
    ASSERT_EQ(connection.Connect(SocketOf(again)), CInstanceConnection::Result::Ok);
    std::string shown;
    ASSERT_TRUE(connection.Send(kRecordWhichFile, {}, &shown));
    EXPECT_EQ(shown, "lib.qz");
    EXPECT_EQ(again.Terminate(), 0);
}

TEST_F(QuazelProcessTest, AStartPrintsNoReportOfThePageEngine)
{
    Background a({Program(), m_tmp.file("a/lib.qz")}, m_env, m_tmp.file("a.log"));
    ASSERT_TRUE(WaitUntil([&] { return Listening(a) || !a.Running(); }));
    ASSERT_TRUE(a.Running()) << ReadFileForTest(m_tmp.file("a.log"));
    // The main view and its page exist once the socket listens.
    CInstanceConnection connection;
    ASSERT_EQ(connection.Connect(SocketOf(a)), CInstanceConnection::Result::Ok);
    std::string shown;
    ASSERT_TRUE(connection.Send(kRecordWhichFile, {}, &shown));
    EXPECT_EQ(a.Terminate(), 0);
    const std::string log = ReadFileForTest(m_tmp.file("a.log"));
    EXPECT_EQ(log.find("qt.webenginecontext"), std::string::npos) << log;
    EXPECT_EQ(log.find("GL Type"), std::string::npos) << log;
}

TEST_F(QuazelProcessTest, ASignalDuringTheStartUpChoiceEndsTheProgram)
{
    // The choice between opening and creating shows at once, and nobody answers it.
    {
        std::ofstream ini(AppDir() + "Quazel.ini", std::ios::binary | std::ios::trunc);
        ini << "[Option]\nAutoOpen=0\n";
    }
    Background a({Program()}, m_env, m_tmp.file("a.log"));
    // The lock file is made after the signals are caught and before the choice.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(Folder() + "quazel.lock") || !a.Running(); }));
    ASSERT_TRUE(a.Running()) << ReadFileForTest(m_tmp.file("a.log"));
    ::kill(a.Pid(), SIGTERM);
    // Not a measure of speed: a guard for a signal that would be swallowed.
    EXPECT_TRUE(WaitUntil([&] { return !a.Running(); })) << ReadFileForTest(m_tmp.file("a.log"));
}

// The session ends while a notice waits in front of the window: the notice is
// answered as its close button would, the window closes the normal way (the
// layout and the last library are written) and the process ends, its library
// whole.
TEST_F(QuazelProcessTest, ASignalWithANoticeOpenEndsTheProgramAndKeepsTheLibraryUnderX)
{
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/ffmpeg"}) {
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    // Two copies of one clip in a folder the library scans when it opens: the
    // registration finds the second a duplicate and says so.
    fs::create_directories(m_tmp.file("dups/clips"));
    const std::string clip = m_tmp.file("dups/clips/a.mp4");
    const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=duration=1:size=160x120:rate=10", "-c:v", "mpeg4", clip});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::copy_file(clip, m_tmp.file("dups/clips/b.mp4"));
    const std::string library = m_tmp.file("dups/lib.qz");
    MakeLibrary(library, "INSERT INTO watch (dir, auto, watch, sub) VALUES ('" + m_tmp.file("dups/clips")
                             + "', 1, 0, 0);");

    std::map<std::string, std::string> env = m_env;
    env["QT_QPA_PLATFORM"] = "";
    env["LIB"] = library;
    env["PROGRAM"] = Program();
    // The exit code is the program's own: the leak scan at exit still reports,
    // but what the session libraries under X keep until then does not change it.
    env["LSAN_OPTIONS"] = "exitcode=0";
    // The notice is the one window titled "Quazel". Not a measure of speed: the
    // bound after the signal guards against a process that stays.
    const std::string script =
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "for i in $(seq 1 1200); do\n"
        "  xdotool search --onlyvisible --name '^Quazel$' >/dev/null 2>&1 && { echo notice; break; }\n"
        "  sleep 0.1\n"
        "done\n"
        "kill -TERM $pid\n"
        "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        "if kill -0 $pid 2>/dev/null; then echo still running; kill -KILL $pid; fi\n"
        "wait $pid; echo \"exit $?\"\n";
    const ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "/bin/sh", "-c", script}, env);
    EXPECT_EQ(r.out, "notice\nexit 0\n") << r.err;

    EXPECT_EQ(Sql(library, "pragma integrity_check;"), "ok\n");
    EXPECT_EQ(Sql(library, "select movie_name from movie order by movie_name;"), "a\nb\n");
    // Closed the normal way: the window's place and the last library are kept.
    EXPECT_NE(Sql(library, "select count(*) from system where attr like 'wndW:%';"), "0\n");
    const std::string ini = ReadFileForTest(AppDir() + "Quazel.ini");
    EXPECT_NE(ini.find("LastDoc=" + library), std::string::npos) << ini;
}

TEST_F(QuazelProcessTest, TheWindowIsFoundByItsTitleUnderX)
{
    if (!HasTool("/usr/bin/xvfb-run") || !HasTool("/usr/bin/xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    std::map<std::string, std::string> env = m_env;
    env["QT_QPA_PLATFORM"] = "";
    env["LIB"] = m_tmp.file("a/lib.qz");
    env["PROGRAM"] = Program();
    const std::string script =
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "for i in $(seq 1 600); do\n"
        "  found=$(xdotool search --name '^lib\\.qz - Quazel$' 2>/dev/null) && break\n"
        "  sleep 0.1\n"
        "done\n"
        "echo \"$found\" | grep -c .\n"
        "kill -TERM $pid; wait $pid\n";
    const ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "/bin/sh", "-c", script}, env);
    EXPECT_EQ(r.out, "1\n") << r.err;
}

TEST_F(QuazelProcessTest, TheSettingsAboutAndTagBarDialogsOpenFromTheMenuKeysUnderX)
{
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import"}) {
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    // The pictures stay beside the test programs for a person to look at.
    const std::string shots = fs::read_symlink("/proc/self/exe").parent_path().string() + "/screenshots";
    fs::create_directories(shots);
    for (const char* name : {"option-dialog.png", "about-dialog.png", "tagbar-editor.png"})
        fs::remove(shots + "/" + name);

    std::map<std::string, std::string> env = m_env;
    env["QT_QPA_PLATFORM"] = "";
    env["LIB"] = m_tmp.file("a/lib.qz");
    env["PROGRAM"] = Program();
    env["SHOTS"] = shots;
    // The keys go once the skin has started: a menu opened before the page
    // took the focus would close again. A menu key goes only once its menu shows
    // (a popup window more of the program's class), so that no item key reaches
    // the page when a busy machine is slow to show the menu. Escape goes only to
    // a dialog that has the focus (in the main window it ends the program), and
    // the next menu waits until the dialog has gone.
    MarkSkinStart(env);
    const std::string script = std::string(kXFunctions) +
        "count() { xdotool search --onlyvisible --class quazel 2>/dev/null | grep -c .; }\n"
        "more() { [ \"$(count)\" -gt \"$1\" ]; }\n"
        "open() { xdotool windowfocus --sync \"$main\"; before=$(count)\n"
        "    xdotool key \"$1\"\n"
        "    within 30 more \"$before\" || { echo \"menu $1 did not show\" >&2; return 1; }\n"
        "    xdotool key \"$2\"\n"
        "    within 30 shown \"$3\"; }\n"
        "close() { xdotool windowfocus --sync \"$1\"; xdotool key Escape; within 30 gone \"$2\"; }\n"
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "started || { echo 'no skin start'; kill -TERM $pid; wait $pid; exit 1; }\n"
        "main=$(within 30 shown '^lib\\.qz - Quazel$') || { echo 'no main window'; kill -TERM $pid; wait $pid; exit 1; }\n"
        "if w=$(open alt+t o '^共通設定$'); then echo options; sleep 1; import -window root \"$SHOTS/option-dialog.png\";\n"
        "  close \"$w\" '^共通設定$'; fi\n"
        "if w=$(open alt+h a '^バージョン情報$'); then echo about; sleep 1; import -window root \"$SHOTS/about-dialog.png\";\n"
        "  close \"$w\" '^バージョン情報$'; fi\n"
        "if w=$(open alt+t t '^タグバー編集$'); then echo tagbar; sleep 1; import -window root \"$SHOTS/tagbar-editor.png\";\n"
        "  close \"$w\" '^タグバー編集$'; fi\n"
        "kill -TERM $pid; wait $pid\n";
    const ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "/bin/sh", "-c", script},
                                   env);
    EXPECT_EQ(r.out, "options\nabout\ntagbar\n") << r.err;
    for (const char* name : {"option-dialog.png", "about-dialog.png", "tagbar-editor.png"}) {
        const std::string shot = shots + "/" + name;
        EXPECT_TRUE(fs::is_regular_file(shot) && fs::file_size(shot) > 0) << name;
    }
}

TEST_F(QuazelProcessTest, F8OpensTheKeyCustomisationUnderX)
{
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import"}) {
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    const std::string shots = fs::read_symlink("/proc/self/exe").parent_path().string() + "/screenshots";
    fs::create_directories(shots);
    fs::remove(shots + "/key-customize-dialog.png");

    std::map<std::string, std::string> env = m_env;
    env["QT_QPA_PLATFORM"] = "";
    env["LIB"] = m_tmp.file("a/lib.qz");
    env["PROGRAM"] = Program();
    env["SHOTS"] = shots;
    // The one F8 goes once the skin has started. Escape goes to the dialog once
    // X has given it the focus, and the count of its windows tells that it went.
    MarkSkinStart(env);
    const std::string script = std::string(kXFunctions) +
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "started || { echo 'no skin start'; kill -TERM $pid; wait $pid; exit 1; }\n"
        "main=$(within 30 shown '^lib\\.qz - Quazel$') || { echo 'no main window'; kill -TERM $pid; wait $pid; exit 1; }\n"
        "xdotool windowfocus --sync \"$main\"; xdotool key F8\n"
        "w=$(within 30 shown '^キーカスタマイズ$')\n"
        "xdotool search --onlyvisible --name '^キーカスタマイズ$' 2>/dev/null | grep -c .\n"
        "sleep 1; import -window root \"$SHOTS/key-customize-dialog.png\"\n"
        "xdotool windowfocus --sync \"$w\"; xdotool key Escape\n"
        "within 30 gone '^キーカスタマイズ$'\n"
        "xdotool search --onlyvisible --name '^キーカスタマイズ$' 2>/dev/null | grep -c .\n"
        "kill -TERM $pid; wait $pid\n";
    const ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "/bin/sh", "-c", script},
                                   env);
    EXPECT_EQ(r.out, "1\n0\n") << r.err;
    const std::string shot = shots + "/key-customize-dialog.png";
    EXPECT_TRUE(fs::is_regular_file(shot) && fs::file_size(shot) > 0);
}

TEST_F(QuazelProcessTest, ASkinShowsTheSheetOfANewClipAndReadsItsTimesUnderX)
{
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/ffmpeg", "/usr/bin/python3"}) {
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    // A clip the skin registers; thumbnails are made only when asked for.
    fs::create_directories(m_tmp.file("clips"));
    const std::string clip = m_tmp.file("clips/clip.mp4");
    const ChildResult made = RunChild({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=s=64x48:r=10", "-t", "12", "-c:v", "mpeg4", clip});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directories(m_tmp.file("e2e"));
    const std::string library = m_tmp.file("e2e/lib.qz");
    MakeLibrary(library, "INSERT OR REPLACE INTO system VALUES ('skin', 'e2e');"
                         "INSERT OR REPLACE INTO system VALUES ('autoThum', '0');");

    // The skin: it adds the clip, waits for its row, asks for its sheet, and once
    // the sheet has loaded writes its size and frame times into a memo.
    const std::string skin = AppDir() + "skin/e2e/";
    fs::create_directories(skin);
    std::ofstream(skin + "e2e.htm")
        << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script src=\"../qzlib.js\"></script>\n"
           "<script>\n"
           "var asked = false;\n"
           "function ask() {\n"
           "  var list = eval(qz.exec('getInfos?where=&order=&from=0&count=1&override=1'));\n"
           "  if (!list || list.length === 0) { setTimeout(ask, 200); return; }\n"
           "  if (asked) return;\n"
           "  asked = true;\n"
           "  qz.exec('makeThum?elem=shot&mv=' + list[0].id + '&w=0&h=0&c=0&r=0&random=0&exist=1');\n"
           "}\n"
           "qz.onSkinEnter = function () {\n"
           "  qz.exec('addPath?path=" << clip << "&sub=0');\n"
           "  ask();\n"
           "};\n"
           "qz.onUpdateThum = function (id, url) {\n"
           "  if (id !== 'shot') return;\n"
           "  var img = document.getElementById('shot');\n"
           "  img.onload = function () {\n"
           "    var times = qz.exec('getTimecode?img=shot');\n"
           "    qz.exec('writeFile?name=memo.txt&truncate=1&line=' + img.naturalWidth + 'x' + img.naturalHeight + ' ' + times);\n"
           "  };\n"
           "  img.src = url;\n"
           "};\n"
           "</script></head><body>\n"
           "<div id=\"config\">skin-version:1;thum-width:160;thum-height:120;thum-column:3;thum-row:2</div>\n"
           "<img id=\"shot\" src=\"\" alt=\"\">\n"
           "</body></html>\n";

    std::map<std::string, std::string> env = m_env;
    env["QT_QPA_PLATFORM"] = "";
    env["LIB"] = library;
    env["PROGRAM"] = Program();
    env["MEMO"] = skin + "memo.txt";
    const std::string script =
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "for i in $(seq 1 1200); do [ -s \"$MEMO\" ] && break; sleep 0.1; done\n"
        "kill -TERM $pid; wait $pid\n";
    const ChildResult r = RunChild({"/usr/bin/xvfb-run", "-a", "/bin/sh", "-c", script}, env);
    const std::string memo = ReadFileForTest(skin + "memo.txt");
    ASSERT_FALSE(memo.empty()) << r.out << r.err;

    // The sheet the worker made, read by python from its trailer.
    const ChildResult sheets = RunChild({"/usr/bin/find", AppDir(), "-path", "*/160x120x3x2/clip.#*.jpg"});
    ASSERT_EQ(std::count(sheets.out.begin(), sheets.out.end(), '\n'), 1) << sheets.out;
    const std::string sheet = sheets.out.substr(0, sheets.out.size() - 1);
    const ChildResult trailer = RunChild(
        {"/usr/bin/python3", "-c",
         "import struct, sys\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "words = struct.unpack('<16I', data[-64:])\n"
         "count = words[1]\n"
         "values = struct.unpack('<%di' % count, data[-64 - 4 * count:-64])\n"
         "print('%dx%d [%s]' % (words[4] * words[6], words[5] * words[7], ','.join(str(v) for v in values)), end='')\n",
         sheet});
    ASSERT_EQ(trailer.exitCode, 0) << trailer.err;
    EXPECT_EQ(trailer.out.substr(0, 8), "480x240 ");
    EXPECT_EQ(memo, trailer.out + "\r\n");
}

}  // namespace

// The program's window under a real X server (xvfb-run), driven by xdotool and
// by a small program of the test's own: a right-button drag down over the skin
// clears the search, and a file dragged from another program onto the skin is
// registered. A skin of the test's writes what it shows into a memo file.
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

class WindowInputXTest : public LibraryFixture {
protected:
    WindowInputXTest()
    {
        const std::string run = m_tmp.file("run");
        fs::create_directories(run);
        ::chmod(run.c_str(), 0700);
        fs::create_directories(m_tmp.file("home"));
        fs::create_directories(m_tmp.file("lib"));
        m_env = {{"HOME", m_tmp.file("home")},
                 {"XDG_RUNTIME_DIR", run},
                 {"XDG_DATA_HOME", m_tmp.file("home/data")},
                 {"XDG_CONFIG_HOME", m_tmp.file("home/config")},
                 {"QUAZEL_HOME", AppDir()},
                 {"QT_QPA_PLATFORM", ""},
                 {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                 {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox"},
                 {"PROGRAM", AppDir() + "quazel"}};
        // The default skin, which also writes "ready" when it starts, then
        // "<movies shown>:<find text>" whenever the list changes. A search given
        // on the command line may reach the list before the start or after it,
        // so a start with a find text writes the list's line after "ready" too.
        const std::string skin = AppDir() + "skin/memo/";
        fs::create_directories(skin);
        std::string page = ReadFileForTest(AppDir() + "skin/DefaultBig/DefaultBig.htm");
        const std::string memo =
            "<script>\n"
            "function memo(line) { qz.exec('writeFile?name=memo.txt&truncate=1&line=' + line); }\n"
            "function list() {\n"
            "  memo(document.querySelectorAll('#view .thum').length + ':' +\n"
            "       eval('(' + qz.exec('getFindInfo?') + ')').find);\n"
            "}\n"
            "['onClearAll', 'onUpdate', 'onCreateThum', 'onRemoveFile'].forEach(function (name) {\n"
            "  var shown = qz[name];\n"
            "  qz[name] = function () { shown.apply(null, arguments); setTimeout(list, 0); };\n"
            "});\n"
            "var entered = qz.onSkinEnter;\n"
            "qz.onSkinEnter = function () {\n"
            "  entered(); memo('ready');\n"
            "  if (eval('(' + qz.exec('getFindInfo?') + ')').find) setTimeout(list, 0);\n"
            "};\n"
            "</script>\n";
        page.insert(page.find("</head>"), memo);
        std::ofstream(skin + "memo.htm") << page;
        m_memo = skin + "memo.txt";
    }

    bool HasX() const
    {
        return HasTool("/usr/bin/xvfb-run") && HasTool("/usr/bin/xdotool");
    }
    // The movies of the library, named "<name>.mp4" in the folder of the test.
    std::string Library(const std::vector<std::string>& names)
    {
        std::string sql = "INSERT OR REPLACE INTO system VALUES ('skin', 'memo');";
        int id = 1;
        for (const std::string& name : names) {
            const std::string path = m_tmp.file(name + ".mp4");
            std::ofstream(path) << name;
            sql += "insert into movie(movie_id, movie_name, movie_path, last_date, file_date, regist_date) values(" +
                   std::to_string(id++) + ", '" + name + ".mp4', '" + path +
                   "', '2021-01-01 00:00:00', '2021-01-01 00:00:00', '2021-01-01 00:00:00');";
        }
        const std::string library = m_tmp.file("lib/lib.qz");
        MakeLibrary(library, sql);
        return library;
    }
    ChildResult RunUnderX(const std::string& script, std::map<std::string, std::string> extra = {})
    {
        std::map<std::string, std::string> env = m_env;
        for (const auto& [key, value] : extra)
            env[key] = value;
        env["MEMO"] = m_memo;
        return RunChild({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "/bin/sh", "-c", script}, env);
    }

    std::map<std::string, std::string> m_env;
    std::string m_memo;
};

// Waits for the memo (its lines end in CR LF) to read $1, at most a minute.
constexpr const char* kWaitMemo =
    "memo() { for i in $(seq 1 600); do [ \"$(tr -d '\\r' < \"$MEMO\" 2>/dev/null)\" = \"$1\" ] && return 0; sleep 0.1; done;"
    " echo \"memo: $(cat \"$MEMO\" 2>/dev/null)\" >&2; return 1; }\n"
    "window() { for i in $(seq 1 600); do w=$(xdotool search --onlyvisible --name '^lib\\.qz - Quazel$' "
    "2>/dev/null | head -n 1) && [ -n \"$w\" ] && { echo \"$w\"; return 0; }; sleep 0.1; done; return 1; }\n";

TEST_F(WindowInputXTest, ARightDragDownOverTheSkinClearsTheSearch)
{
    if (!HasX())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const std::string library = Library({"apple", "berry", "cherry"});
    const std::string script = std::string(kWaitMemo) +
        "\"$PROGRAM\" \"$LIB\" -f word >&2 & pid=$!\n"
        "memo '0:word' || { kill -TERM $pid; wait $pid; exit 1; }\n"
        "w=$(window) || { kill -TERM $pid; wait $pid; exit 1; }\n"
        "eval $(xdotool getwindowgeometry --shell \"$w\")\n"
        "x=$((X + WIDTH / 2)); y=$((Y + HEIGHT / 4))\n"
        "xdotool mousemove $x $y; sleep 0.3; xdotool mousedown 3\n"
        "for i in $(seq 1 10); do xdotool mousemove $x $((y + 15 * i)); sleep 0.05; done\n"
        "xdotool mouseup 3\n"
        "memo '3:'; echo $?\n"
        "kill -TERM $pid; wait $pid\n";
    const ChildResult r = RunUnderX(script, {{"LIB", library}});
    EXPECT_EQ(r.out, "0\n") << r.err;
    EXPECT_EQ(ReadFileForTest(m_memo), "3:\r\n");
}

TEST_F(WindowInputXTest, AFileDraggedFromAnotherProgramOntoTheSkinIsRegistered)
{
    if (!HasX())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const std::string library = Library({});
    const std::string dropped = m_tmp.file("dropped.mp4");
    std::ofstream(dropped) << "x";
    const std::string script = std::string(kWaitMemo) +
        "\"$PROGRAM\" \"$LIB\" >&2 & pid=$!\n"
        "memo 'ready' || { kill -TERM $pid; wait $pid; exit 1; }\n"
        "w=$(window) || { kill -TERM $pid; wait $pid; exit 1; }\n"
        "eval $(xdotool getwindowgeometry --shell \"$w\")\n"
        "tx=$((X + WIDTH / 2)); ty=$((Y + HEIGHT / 4))\n"
        "\"$DRAGGER\" \"$FILE\" & dpid=$!\n"
        "for i in $(seq 1 300); do d=$(xdotool search --onlyvisible --name '^qzdragsource$' 2>/dev/null | head -n 1)"
        " && [ -n \"$d\" ] && break; sleep 0.1; done\n"
        "eval $(xdotool getwindowgeometry --shell \"$d\")\n"
        "xdotool mousemove $((X + 20)) $((Y + 20)); sleep 0.3; xdotool mousedown 1\n"
        "for i in $(seq 1 20); do xdotool mousemove $((X + 20 + (tx - X - 20) * i / 20)) $((Y + 20 + (ty - Y - 20) * i / 20));"
        " sleep 0.05; done\n"
        "sleep 0.5; xdotool mousemove $tx $((ty + 5)); sleep 0.5; xdotool mouseup 1\n"
        "memo '1:'; echo $?\n"
        "kill -TERM $dpid $pid; wait $pid\n";
    const ChildResult r = RunUnderX(script, {{"LIB", library}, {"FILE", dropped},
                                             {"DRAGGER", BuiltProgramFolder() + "../tests/qzdragsource"}});
    EXPECT_EQ(r.out, "0\n") << r.err;
    EXPECT_EQ(Sql(library, "select movie_path from movie;"), dropped + "\n");
}

}  // namespace

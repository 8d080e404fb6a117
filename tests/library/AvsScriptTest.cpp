/*
 * Checks WriteAvsScriptFile against a table of template folders: the returned path, the working
 * script on disk and the logged error lines. For each case the fixture supplies a fresh temporary
 * folder and a recording sink in g_streamOut; the test body writes the templates under avs/, makes
 * the call and compares. The script is expected in that same folder under the work name, so a case
 * can block the output by putting a folder there.
 */
#include "library/jobs/AvsScript.h"

#include "shared/ConsoleOut.h"
#include "shared/StreamOut.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Collects the run log's error lines while a test runs.
class RecordingOut : public CStreamOut {
public:
    explicit RecordingOut(std::vector<std::string>& lines) : m_lines(lines) {}
    void Write(int level, const char* text) override
    {
        m_lines.push_back((level == LOG_ERROR ? "E:" : "?:") + std::string(text));
    }

private:
    std::vector<std::string>& m_lines;
};

struct AvsCase {
    const char* name;
    std::map<std::string, std::string> templates;  // title -> text; "<folder>" makes a folder of that name
    std::string defaultTemplate;
    std::string video;
    std::string workName;
    bool ok;
    std::string script;                            // expected text of the working script
    std::vector<std::string> log;
};

// The line ends in CR LF while the expected script ends in LF alone, so this template also checks
// that the CR is dropped.
const std::string kAllMarkers = "s=%src t=%title d=%db w=%thum_w h=%thum_h c=%thum_c r=%thum_r\r\n";

class AvsScriptWrite : public ::testing::TestWithParam<AvsCase> {
protected:
    AvsScriptWrite() { g_streamOut.SetSink(std::make_unique<RecordingOut>(m_log)); }
    // The sink holds a reference to m_log, so it is replaced in the destructor body, before the
    // members are destroyed.
    ~AvsScriptWrite() override { g_streamOut.SetSink(std::make_unique<CConsoleOut>()); }

    TempDir m_app;
    std::vector<std::string> m_log;
};

TEST_P(AvsScriptWrite, FillsTheTemplateOfTheVideo)
{
    const AvsCase& c = GetParam();
    ASSERT_EQ(::mkdir(m_app.file("avs").c_str(), 0755), 0);
    for (const auto& [title, text] : c.templates) {
        if (text == "<folder>")
            ASSERT_EQ(::mkdir(m_app.file("avs/" + title + ".avs").c_str(), 0755), 0);
        else
            m_app.write("avs/" + title + ".avs", text);
    }
    AvsScriptRequest request{m_app.path() + "/", "My Library", c.defaultTemplate, c.workName, c.video,
                             160, 90, 4, 3};
    // A known value, so that a failing call can be seen to leave the caller's string untouched.
    std::string out = "unchanged";
    EXPECT_EQ(WriteAvsScriptFile(request, out), c.ok);
    const std::string scriptPath = m_app.file("avs/" + c.workName + ".avs");
    if (c.ok) {
        EXPECT_EQ(out, scriptPath);
        EXPECT_EQ(ReadFileForTest(scriptPath), c.script);
    } else {
        EXPECT_EQ(out, "unchanged");
        // When the case itself put something at the script's path, as ScriptUnwritable does with
        // its folder "w", the path exists anyway and its absence can't be expected.
        if (c.templates.count(c.workName) == 0) {
            struct stat st {};
            EXPECT_NE(::stat(scriptPath.c_str(), &st), 0) << "no working script is left";
        }
    }
    EXPECT_EQ(m_log, c.log);
}

// Some cases hold only by a detail. In InsertedTextIsNotReplacedAgain the video path contains
// %title and %db, which must come through as plain text. In DefaultWithFolderIsNoTemplate the name
// "../avs/x" would lead to the existing x.avs, yet it must count as no template.
INSTANTIATE_TEST_SUITE_P(Cases, AvsScriptWrite, ::testing::Values(
    AvsCase{"UpperCaseExtensionUsesItsTemplate", {{"mkv", kAllMarkers}, {"default", "other\n"}}, "default",
            "/videos/My Clip.MKV", "__thum_temp", true,
            "s=/videos/My Clip.MKV t=My Clip d=My Library w=160 h=90 c=4 r=3\n", {}},
    AvsCase{"DefaultTemplateOtherwise", {{"mkv", "mkv\n"}, {"default", "DirectShowSource(\"%src\")\nlast"}},
            "default", "/v/a.mp4", "__thum_temp", true, "DirectShowSource(\"/v/a.mp4\")\nlast\n", {}},
    AvsCase{"NeitherTemplate", {{"mkv", "mkv\n"}}, "", "/v/a.mp4", "__thum_temp", false, "", {}},
    AvsCase{"DefaultNamedButMissing", {}, "gone", "/v/a.mp4", "__thum_temp", false, "", {}},
    AvsCase{"PlaceholderTwice", {{"avi", "%thum_w*%thum_w %thum_r%thum_c\n"}}, "", "/v/a.avi", "work", true,
            "160*160 34\n", {}},
    AvsCase{"InsertedTextIsNotReplacedAgain", {{"mkv", "%src|%title|%db\n"}}, "", "/v/%title %db/b %src.mkv",
            "__thum_temp", true, "/v/%title %db/b %src.mkv|b %src|My Library\n", {}},
    AvsCase{"NoPlaceholdersCopiedLineByLine", {{"mkv", "a\r\n\r\nb\n%unknown %"}}, "", "/v/a.mkv", "w", true,
            "a\n\nb\n%unknown %\n", {}},
    AvsCase{"EmptyTemplate", {{"mkv", ""}}, "", "/v/a.mkv", "w", true, "", {}},
    AvsCase{"TemplateUnreadable", {{"mkv", "<folder>"}}, "", "/v/a.mkv", "w", false, "", {"E:Input-AVS不正"}},
    AvsCase{"ScriptUnwritable", {{"mkv", "x\n"}, {"w", "<folder>"}}, "", "/v/a.mkv", "w", false, "",
            {"E:Output-AVS不正"}},
    AvsCase{"DefaultWithFolderIsNoTemplate", {{"x", "x\n"}}, "../avs/x", "/v/a.mp4", "w", false, "", {}}),
    [](const ::testing::TestParamInfo<AvsCase>& info) { return std::string(info.param.name); });

}  // namespace

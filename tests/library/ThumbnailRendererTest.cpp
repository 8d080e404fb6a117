/*
 * Runs ThumbnailRenderer and JobTempFolder against real files and processes in temporary folders.
 * The fixture builds the settings, and most tests replace actor, tagpeek, qzgrab or a hook with a
 * shell script, call Render, then read back the sheet, the warnings, the recorded arguments or the
 * profile. Render returns true even when the job fails and the fallback picture is stored as the
 * sheet; the stop test is the one that expects false. Scripts have to be in place before Render
 * starts, because their presence and output steer the job. Two tests use the program folder's own
 * qzgrab on clips made by ffmpeg.
 */
#include "library/jobs/ThumbnailRenderer.h"

#include "library/jobs/JobTempFolder.h"
#include "library/jobs/ProcessSlot.h"
#include "platform/IniProfile.h"
#include "shared/FileStatus.h"
#include "shared/ThumbImage.h"
#include "tests/library/LogCapture.h"
#include "tests/library/UrlCatcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The two tests that script an answer pass this whole text to Expect, so a change of wording in
// the dialog has to be made here too.
const char kCodecQuestion[] =
    "サムネイルの生成に失敗しました。\n\n環境にコーデックが正しくインストールされている必要があります。\n"
    "ヘルプメニューの「困ったとき」を参照ください。\nいますぐ説明ページを開きますか？\n\n"
    "※このダイアログは一度しか表示されません";

std::vector<std::string> Names(const std::string& folder)
{
    // The names are sorted because readdir gives them in no fixed order. A folder that cannot be
    // opened yields an empty list, just as an empty folder does.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QImage Solid(int w, int h, QRgb colour)
{
    // RGB32 has no alpha channel, so the pictures are opaque whatever alpha the colour carries.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QRgb MeanOf(const QImage& image, int top, int bottom)
{
    // Averages the rows from top up to but not including bottom, so (picture, 0, 3) covers rows 0,
    // 1 and 2. Averaging evens out the small errors JPEG leaves in single pixels. The caller keeps
    // the range inside the picture; an empty range gives 0, which IsBlack accepts as black.
    long sum[3] = {0, 0, 0};
    long n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x, ++n) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    }
    return n == 0 ? 0 : qRgb(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n));
}

bool IsBlack(QRgb c)
{
    // JPEG seldom returns exact zeros, hence the margin: (9, 9, 9) adds up to 27 and counts as
    // black, (10, 10, 10) adds up to 30 and does not.
    return qRed(c) + qGreen(c) + qBlue(c) < 30;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    // An empty first file counts as different, so two empty files never pass for a stored
    // fallback.
    const std::string x = ReadFileForTest(a);
    return !x.empty() && x == ReadFileForTest(b);
}

// A private program folder with its settings file, the scripted prompt and the
// run log's lines; the jobs' pictures go to a folder of their own.
class ThumbnailRendererTest : public ::testing::Test {
protected:
    // The checks are EXPECT because the fatal ASSERT macros return from the function, which a
    // constructor does not allow. The fallback is a real magenta JPEG, a colour no test picture
    // uses, and the sheets go to the thumbs subfolder made here.
    ThumbnailRendererTest()
    {
        std::string jpeg;
        EXPECT_TRUE(QzImage(Solid(40, 30, qRgb(200, 0, 200))).EncodeJpeg(90, jpeg));
        m_fallback = m_media.write("error.jpg", jpeg);
        EXPECT_EQ(::mkdir(m_media.file("thumbs").c_str(), 0755), 0);
    }

    // Replaces a program of the program folder by a shell script.
    void Fake(const std::string& name, const std::string& body) const
    {
        // The name is appended without a separator, so AppDir() has to end in a slash; the paths
        // of TempDir do not. Unlinking first means a new file is created: if the name were a link,
        // writing through it would change the program it points to.
        const std::string path = AppDir() + name;
        ::unlink(path.c_str());
        // The stream is a temporary and closes at the end of this statement. The script is
        // therefore complete before it is run, and Linux does not refuse it as a file still open
        // for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    // A fake that records its arguments in "<name>.args" of the program folder.
    void Recorder(const std::string& name, const std::string& then = "exit 0\n") const
    {
        // Writes $0 and then the arguments, one per line, and replaces the file on each run, so
        // the last run is what remains. The recording comes before the extra body, so it exists
        // even if that body fails or sleeps.
        Fake(name, "printf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/" + name + ".args\"\n" + then);
    }
    std::vector<std::string> Recorded(const std::string& name) const
    {
        // The first line is the script's own path, from $0, which is why the expected lists begin
        // with the program.
        std::vector<std::string> lines;
        std::istringstream in(ReadFileForTest(AppDir() + name + ".args"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ThumbnailRequest Job(const std::string& source, int columns, int rows, bool random = false) const
    {
        // Cells are 160 × 90, a 16:9 shape. The expected crops, margins and row ranges in the
        // tests below depend on it.
        return ThumbnailRequest{source, m_fallback, 160, 90, columns, rows, random};
    }

    ThumbnailRenderSettings Settings()
    {
        ThumbnailRenderSettings s;
        s.programFolder = AppDir();
        s.tempFolder = m_temp.path();
        s.libraryTitle = "lib";
        s.quality = 90;
        // A minute is far more than the fakes need; the time limit test lowers it to one second.
        s.timeoutMs = 60000;
        // The renderer writes to the fixture's own profile object, so the tests can read
        // CodecAlerted back from m_profile.
        s.profile = &m_profile;
        return s;
    }

    bool Render(const ThumbnailRequest& job, const std::string& sheet, ThumbnailRenderSettings settings)
    {
        // Each call builds a new renderer, so what has to last from one job to the next, such as
        // the codec question having been asked, must be kept outside it, in the profile.
        ThumbnailRenderer renderer(std::move(settings), &m_slot, [this] { return m_stop.load(); });
        return renderer.Render(job, sheet);
    }
    bool Render(const ThumbnailRequest& job, const std::string& sheet) { return Render(job, sheet, Settings()); }

    std::string Sheet() const { return m_media.file("thumbs/sheet.jpg"); }

    std::string AppDir() const { return m_folder.path(); }

    // Members are built in the order of declaration: m_profile takes its path from m_folder, so
    // m_folder has to stay above it.
    TempProgramFolder m_folder;
    IniProfile m_profile{m_folder.path() + "Quazel.ini"};
    ScriptedPrompt m_prompt;
    TempDir m_media;
    TempDir m_temp;
    std::string m_fallback;
    LogCapture m_log;
    // Holds the process id of the running program, 0 when there is none. The stop test reads it
    // from its own thread and ends the program through it.
    ProcessSlot m_slot;
    // Atomic because the renderer may poll it on a worker thread while the test thread sets it.
    std::atomic<bool> m_stop{false};
};

struct ArgsCase {
    const char* name;
    // File name inside the media folder. Its extension picks the program, and the cases mix upper
    // and lower case to show that case does not matter.
    const char* source;
    std::vector<std::string> hooks;  // hook scripts placed in the program folder
    bool random;
    const char* program;             // the one that must have run; "" for none
    std::vector<std::string> args;   // <app>, <src>, <tmp> and <sheet> stand for paths
};

class ThumbnailRendererArguments : public ThumbnailRendererTest,
                                   public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(ThumbnailRendererArguments, RunsTheProgramOfTheTypeWithItsArguments)
{
    const ArgsCase& c = GetParam();
    // With the flag already set, the failed captures of the video cases ask no question, so no
    // answer has to be scripted.
    m_profile.WriteProfileInt("System", "CodecAlerted", 1);  // the fakes write no sheet
    for (const char* program : {"actor", "tagpeek", "qzgrab"})
        Recorder(program);
    // Hooks are created just for the cases that name them, because the mere presence of a hook
    // changes which program runs.
    for (const std::string& hook : c.hooks)
        Recorder(hook);
    const std::string source = m_media.file(c.source);
    // Pictures are decoded by the renderer itself and need real image data. The other sources are
    // only handed to fakes that never open them, so any text will do.
    if (std::string(c.source).find(".PNG") != std::string::npos || std::string(c.source).find(".png") != std::string::npos)
        ASSERT_TRUE(Solid(64, 48, qRgb(0, 0, 255)).save(QString::fromStdString(source), "PNG"));
    else
        m_media.write(c.source, "media");

    EXPECT_TRUE(Render(Job(source, 2, 2, c.random), Sheet()));

    std::vector<std::string> expected;
    for (std::string a : c.args) {
        // Each placeholder is replaced once per argument, in a copy, so the case itself stays
        // unchanged: "<tmp>/zip_temp.jpg" becomes the temp folder's path followed by
        // "/zip_temp.jpg".
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"<app>", AppDir()}, {"<src>", source}, {"<tmp>", m_temp.path()}, {"<sheet>", Sheet()}}) {
            if (const size_t at = a.find(from); at != std::string::npos)
                a.replace(at, from.size(), to);
        }
        expected.push_back(a);
    }
    // Every candidate is checked, not just the expected one, so a job that ran two programs would
    // fail. The picture cases have an empty program name, which matches none of these, so there
    // nothing may have run.
    for (const std::string program : {"actor", "tagpeek", "qzgrab", "mkv.sh", "all.sh"}) {
        if (program == c.program)
            EXPECT_EQ(Recorded(program), expected);
        else
            EXPECT_FALSE(PathExists(AppDir() + program + ".args")) << program << " must not run";
    }
    // The job's pictures never outlive it.
    EXPECT_EQ(Names(m_temp.path()), std::vector<std::string>{});
}

// The 2 × 2 job reaches hooks and actor as a count of 4, but qzgrab as separate columns and rows.
// Random order is the last word for a hook, -r for actor and -d for qzgrab, while -r means rows to
// qzgrab; tagpeek gets nothing for it. mkv.sh wins over all.sh for an mkv, and is passed over for
// an AVI even when present.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailRendererArguments, ::testing::Values(
    ArgsCase{"MkvHook", "a.mkv", {"mkv.sh", "all.sh"}, false, "mkv.sh",
             {"<app>mkv.sh", "<src>", "<tmp>/mkv_temp.jpg", "4", "normal"}},
    ArgsCase{"MkvHookRandom", "a.mkv", {"mkv.sh", "all.sh"}, true, "mkv.sh",
             {"<app>mkv.sh", "<src>", "<tmp>/mkv_temp.jpg", "4", "random"}},
    ArgsCase{"AllHook", "b.AVI", {"mkv.sh", "all.sh"}, false, "all.sh",
             {"<app>all.sh", "<src>", "<tmp>/avi_temp.jpg", "4", "normal"}},
    ArgsCase{"AllHookRandom", "b.AVI", {"all.sh"}, true, "all.sh",
             {"<app>all.sh", "<src>", "<tmp>/avi_temp.jpg", "4", "random"}},
    ArgsCase{"Zip", "c.zip", {}, false, "actor", {"<app>actor", "-c", "4", "-d", "<tmp>/zip_temp.jpg", "<src>"}},
    ArgsCase{"ZipRandom", "c.zip", {}, true, "actor",
             {"<app>actor", "-r", "-c", "4", "-d", "<tmp>/zip_temp.jpg", "<src>"}},
    ArgsCase{"Music", "X.MP3", {}, false, "tagpeek", {"<app>tagpeek", "-o", "<tmp>/art_temp.jpg", "<src>"}},
    ArgsCase{"MusicRandom", "X.MP3", {}, true, "tagpeek", {"<app>tagpeek", "-o", "<tmp>/art_temp.jpg", "<src>"}},
    ArgsCase{"Picture", "d.PNG", {}, false, "", {}},
    ArgsCase{"PictureRandom", "d.png", {}, true, "", {}},
    ArgsCase{"Video", "e.mp4", {}, false, "qzgrab",
             {"<app>qzgrab", "-q", "90", "-c", "2", "-r", "2", "-w", "160", "-h", "90", "-n", "0", "<src>", "-o",
              "<sheet>"}},
    ArgsCase{"VideoRandom", "e.mp4", {}, true, "qzgrab",
             {"<app>qzgrab", "-d", "-q", "90", "-c", "2", "-r", "2", "-w", "160", "-h", "90", "-n", "0", "<src>",
              "-o", "<sheet>"}}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST_F(ThumbnailRendererTest, FailedHookLeavesTheFallback)
{
    // What a failing hook writes to stderr ends up in the run log behind the hook's name.
    Fake("mkv.sh", "echo 'no frames in this file' >&2\nexit 1\n");
    const std::string source = m_media.write("a.mkv", "media");
    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet()));
    ASSERT_TRUE(SameBytes(Sheet(), m_fallback));
    EXPECT_EQ(RunChild({"/usr/bin/cmp", Sheet(), m_fallback}).exitCode, 0);
    EXPECT_EQ(m_log.Texts(LOG_WARNING), std::vector<std::string>{"mkv.sh: no frames in this file"});
}

TEST_F(ThumbnailRendererTest, AHookThatNeverEndsIsEndedWithItsChildrenAtTheTimeLimit)
{
    // The hook leaves a child of its own that ignores SIGTERM.
    const std::string pidFile = m_media.file("pid");
    // The single quotes leave $$ to the inner shell, so the file holds the grandchild's id and not
    // the hook's. The trap is set before the id is written: once the file has content, SIGTERM no
    // longer ends that process and a stronger signal is needed.
    Fake("all.sh", "sh -c 'trap \"\" TERM; echo $$ > \"" + pidFile + "\"; while :; do sleep 1; done' &\n"
                   "echo started >&2\nwhile :; do sleep 1; done\n");
    ThumbnailRenderSettings settings = Settings();
    settings.timeoutMs = 1000;
    const std::string source = m_media.write("a.avi", "media");
    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet(), settings));
    EXPECT_TRUE(SameBytes(Sheet(), m_fallback));
    // The limit of 1000 ms is reported as 1 second, and what the hook had written before it was
    // ended is still logged, after the time limit message.
    EXPECT_EQ(m_log.Texts(LOG_WARNING),
              (std::vector<std::string>{"all.sh が 1 秒以内に終わらなかったため、終了させました。", "all.sh: started"}));
    const std::string text = ReadFileForTest(pidFile);
    // Stops here if the grandchild never wrote its id, since stoi throws on empty text.
    ASSERT_FALSE(text.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stoi(text));
    // No longer our child: init reaps it, so it may show as a zombie for a moment.
    for (int i = 0; i < 500 && ::kill(grandchild, 0) == 0; ++i) {
        // Signal 0 succeeds for a zombie too, so the state letter is read as well; in stat it
        // follows the closing parenthesis of the command name. 500 rounds of 10 ms give up after
        // about 5 seconds.
        if (ReadFileForTest("/proc/" + std::to_string(grandchild) + "/stat").find(") Z") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Empty text means the process has left /proc altogether, which is as good as a zombie here.
    const std::string state = ReadFileForTest("/proc/" + std::to_string(grandchild) + "/stat");
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

TEST_F(ThumbnailRendererTest, ZipCellsFromTheFilesActorWrote)
{
    // The fake finds the picture path as its last argument but one: for "-c 4 -d <picture>
    // <source>" $# is 5, so eval reads ${4}. Dropping ".jpg" and adding "_0.jpg" gives
    // zip_temp_0.jpg, the name under which the renderer looks for the first cell.
    const std::string png = m_media.file("cell.png");
    ASSERT_TRUE(Solid(80, 45, qRgb(0, 255, 0)).save(QString::fromStdString(png), "PNG"));
    // actor writes the first two cells only; a stale third from an earlier job lies there too.
    Fake("actor", "eval pic=\\${$(($# - 1))}\ncp '" + png + "' \"${pic%.jpg}_0.jpg\"\ncp '" + png +
                      "' \"${pic%.jpg}_1.jpg\"\n");
    // The stale picture is red, so a renderer that took it over would show a red third cell
    // instead of a black one. It has to be gone before the cells are collected.
    ASSERT_TRUE(Solid(80, 45, qRgb(255, 0, 0)).save(QString::fromStdString(m_temp.file("zip_temp_2.jpg")), "PNG"));
    const std::string source = m_media.write("c.zip", "zip");

    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet()));
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(Sheet(), true)) << sheet.GetErrorText();
    EXPECT_EQ(sheet.GetColumns(), 2);
    EXPECT_EQ(sheet.GetRows(), 2);
    for (int i = 0; i < 4; ++i) {
        const QRgb mean = MeanOf(sheet.GetCellValue(i)->picture->GetQImage(), 0, 90);
        if (i < 2)
            EXPECT_GT(qGreen(mean), 200) << "cell " << i;
        else
            EXPECT_TRUE(IsBlack(mean)) << "cell " << i;
        // Filled cells carry their index and empty ones 0. Cell 0 therefore looks like an empty
        // cell by value, and the colour check above tells them apart.
        EXPECT_EQ(sheet.GetCellValue(i)->value, i < 2 ? i : 0);
    }
    EXPECT_EQ(Names(m_temp.path()), std::vector<std::string>{});
}

// A 160 × 120 sheet of one cell: 15 red rows above, green, 15 blue rows below.
std::string BandedSheet(const TempDir& dir, int32_t value)
{
    // 120 rows less two bands of 15 leave 90 green rows, so cutting the picture to 160 × 90
    // removes exactly the bands.
    QImage image = Solid(160, 120, qRgb(0, 255, 0));
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 160; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
            image.setPixel(x, 119 - y, qRgb(0, 0, 255));
        }
    }
    CThumImage sheet(160, 120, 1, 1);
    // The value travels inside the saved sheet. Finding it again in the rendered cell shows that
    // the cell was taken out of the sheet, not made from the file as a plain picture.
    sheet.AddCell(std::make_unique<QzImage>(image), 0, 0, value);
    const std::string path = dir.file("banded.jpg");
    EXPECT_TRUE(sheet.Save(path, 95));
    return path;
}

TEST_F(ThumbnailRendererTest, SheetsDeliveredAsCellsAreCutToTheCellShape)
{
    const std::string banded = BandedSheet(m_media, 42);
    // Here actor writes to the plain picture path, without a cell number, and the renderer still
    // has to find its cell there.
    Fake("actor", "eval pic=\\${$(($# - 1))}\ncp '" + banded + "' \"$pic\"\n");
    const std::string source = m_media.write("c.zip", "zip");
    struct Case {
        int width, height;
        // 160:120 is 1.33. Against 160:90, or 1.78, the bands are cut off; against 150:110, or
        // 1.36, the shapes are close enough and the picture is scaled whole.
        bool bandsKept;
    } cases[] = {{160, 90, false}, {150, 110, true}};
    for (const Case& c : cases) {
        ThumbnailRequest job = Job(source, 1, 1);
        job.width = c.width;
        job.height = c.height;
        EXPECT_TRUE(Render(job, Sheet()));
        CThumImage sheet;
        ASSERT_TRUE(sheet.Load(Sheet(), true)) << sheet.GetErrorText();
        const CThumImage::Cell* cell = sheet.GetCellValue(0);
        EXPECT_EQ(cell->value, 42);
        const QImage& picture = cell->picture->GetQImage();
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        // Three rows stay well inside a kept band, which is still about 13 rows high after
        // scaling: 15 × 110 / 120.
        const QRgb top = MeanOf(picture, 0, 3);
        const QRgb bottom = MeanOf(picture, c.height - 3, c.height);
        if (c.bandsKept) {
            EXPECT_GT(qRed(top), 200);
            EXPECT_GT(qBlue(bottom), 200);
        } else {
            EXPECT_GT(qGreen(top), 200);
            EXPECT_LT(qRed(top), 80);  // what is left of a band is JPEG's blur at the edge
            EXPECT_GT(qGreen(bottom), 200);
            EXPECT_LT(qBlue(bottom), 80);
        }
    }
}

// The result keeps the picture's own scale and is not resized to the cell. For 160 × 120 into
// 160:90 the height becomes 160 × 90 / 160 = 90, 15 rows off each side; for 160 × 90 into 160:120
// the width becomes 90 × 160 / 120 = 120, 20 columns off each side.
TEST(ThumbnailRendererCrop, CutsEquallyFromBothSidesBeyondATenthOfRatio)
{
    struct Case {
        int pw, ph, cw, ch, w, h;
    } cases[] = {
        {160, 120, 160, 90, 160, 90},   // 4:3 into 16:9: top and bottom go
        {160, 90, 160, 120, 120, 90},   // 16:9 into 4:3: left and right go
        {160, 120, 150, 110, 160, 120}, // within a tenth: nothing is cut
        {100, 100, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        const QzImage cut = ThumbnailRenderer::CropToCellRatio(QzImage(Solid(c.pw, c.ph, 0xff808080)), c.cw, c.ch);
        EXPECT_EQ(cut.GetWidth(), c.w);
        EXPECT_EQ(cut.GetHeight(), c.h);
    }
}

TEST_F(ThumbnailRendererTest, MusicCoverFillsTheFirstCellOnly)
{
    const std::string cover = m_media.file("cover.png");
    ASSERT_TRUE(Solid(300, 300, qRgb(255, 255, 0)).save(QString::fromStdString(cover), "PNG"));
    // tagpeek is called as "-o <picture> <source>", so $2 is where the cover goes. PNG data lands
    // under a .jpg name here, so loading cannot depend on the extension.
    Fake("tagpeek", "cp '" + cover + "' \"$2\"\n");
    const std::string source = m_media.write("X.MP3", "music");
    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet()));
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(Sheet(), true)) << sheet.GetErrorText();
    ASSERT_EQ(sheet.GetCellCount(), 4);
    const QImage& first = sheet.GetCellValue(0)->picture->GetQImage();
    // Unlike zip cells, the cover is fitted whole: 300 × 300 shrinks to 90 × 90 in the 160 × 90
    // cell, leaving margins of 35 columns. Column 80 lies in the cover, column 5 in the margin.
    EXPECT_GT(qRed(first.pixel(80, 45)), 200);
    EXPECT_TRUE(IsBlack(first.pixel(5, 45)));  // the square cover is centred on black
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(IsBlack(MeanOf(sheet.GetCellValue(i)->picture->GetQImage(), 0, 90))) << "cell " << i;
    EXPECT_EQ(Names(m_temp.path()), std::vector<std::string>{});
}

TEST_F(ThumbnailRendererTest, PictureGivesOneCellSheet)
{
    const std::string source = m_media.file("p.PNG");
    ASSERT_TRUE(Solid(320, 180, qRgb(0, 0, 255)).save(QString::fromStdString(source), "PNG"));
    // The job asks for 3 × 2 cells, but a picture gives a sheet of one cell whatever the request
    // says.
    EXPECT_TRUE(Render(Job(source, 3, 2), Sheet()));
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(Sheet(), true)) << sheet.GetErrorText();
    EXPECT_EQ(sheet.GetColumns(), 1);
    EXPECT_EQ(sheet.GetRows(), 1);
    EXPECT_EQ(sheet.GetWidth(), 160);
    EXPECT_GT(qBlue(MeanOf(sheet.GetCellValue(0)->picture->GetQImage(), 0, 90)), 200);

    const std::string broken = m_media.write("broken.png", "not a picture");
    // A separate output path keeps the good sheet from the first half out of this check.
    const std::string other = m_media.file("thumbs/other.jpg");
    EXPECT_TRUE(Render(Job(broken, 3, 2), other));
    EXPECT_TRUE(SameBytes(other, m_fallback));
}

TEST_F(ThumbnailRendererTest, FailedCaptureAsksAboutCodecsOnce)
{
    m_profile.WriteProfileString("Help", "Trouble", "https://help.example/trouble");
    // The logged text starts with "qzgrab: " twice: once from the log's program name and once from
    // the script's own message.
    Recorder("qzgrab", "echo 'qzgrab: no video stream' >&2\nexit 1\n");
    // One answer is scripted for two failing jobs, so the second job has to get by without asking.
    m_prompt.Expect(kCodecQuestion, IDYES);
    UrlCatcher urls;
    const std::string source = m_media.write("v.mkv", "video");
    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet()));
    EXPECT_TRUE(SameBytes(Sheet(), m_fallback));
    EXPECT_EQ(m_profile.GetProfileInt("System", "CodecAlerted", 0), 1);
    EXPECT_EQ(urls.Opened(), std::vector<std::string>{"https://help.example/trouble"});
    // The flag must also reach the settings file, or the question would come back the next time
    // the program starts.
    EXPECT_NE(ReadFileForTest(AppDir() + "Quazel.ini").find("CodecAlerted=1"), std::string::npos);

    // Asked once only: a second failure stores the fallback without a question.
    ::unlink(Sheet().c_str());
    EXPECT_TRUE(Render(Job(source, 2, 2), Sheet()));
    EXPECT_TRUE(SameBytes(Sheet(), m_fallback));
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(m_prompt.Asked()[0].icon, PromptIcon::Warning);
    EXPECT_EQ(m_prompt.Asked()[0].buttons, PromptButtons::YesNo);
    // Each failure tells why in the run log.
    EXPECT_EQ(m_log.Texts(LOG_WARNING),
              (std::vector<std::string>{"qzgrab: qzgrab: no video stream", "qzgrab: qzgrab: no video stream"}));
}

TEST_F(ThumbnailRendererTest, NoAnswerOpensNothing)
{
    m_profile.WriteProfileString("Help", "Trouble", "https://help.example/trouble");
    Recorder("qzgrab", "exit 1\n");
    // Answering no sets the flag as well: it records that the question was put, not what was
    // answered.
    m_prompt.Expect(kCodecQuestion, IDNO);
    UrlCatcher urls;
    EXPECT_TRUE(Render(Job(m_media.write("v.mkv", "video"), 2, 2), Sheet()));
    EXPECT_TRUE(urls.Opened().empty());
    EXPECT_EQ(m_profile.GetProfileInt("System", "CodecAlerted", 0), 1);
}

TEST_F(ThumbnailRendererTest, StopWhileTheCaptureRunsWritesNothing)
{
    // This is the path that Sheet() returns, so the job has an existing sheet it could overwrite.
    const std::string old = m_media.write("thumbs/sheet.jpg", "old sheet");
    Recorder("qzgrab", "sleep 100\n");
    const std::string source = m_media.write("v.mkv", "video");
    // Starts as true, so the false expected below can only come from Render.
    std::atomic<bool> result{true};
    std::thread worker([&] { result = Render(Job(source, 2, 2), Sheet()); });
    // A nonzero slot shows that the program is running. Stopping earlier would test a job that
    // never reached the capture.
    const bool started = WaitFor([this] { return m_slot.Get() != 0; });
    // Read before the program is ended, while the slot still holds the id.
    const pid_t child = m_slot.Get();
    // FAIL returns from the test, and destroying a thread that is still joinable terminates the
    // whole process, so the worker is stopped and joined first.
    if (!started) {
        m_stop = true;
        worker.join();
        FAIL() << "the capture program never started";
    }
    // The stop flag has to be set before the program is ended. In the other order the renderer
    // could see a failed capture with no stop request, store the fallback over the old sheet and
    // ask about codecs.
    m_stop = true;
    EXPECT_TRUE(m_slot.EndProgram());
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(ReadFileForTest(old), "old sheet");
    EXPECT_EQ(::kill(child, 0), -1);  // the group was ended and reaped
    EXPECT_TRUE(m_prompt.Asked().empty());
    EXPECT_EQ(m_profile.GetProfileInt("System", "CodecAlerted", 0), 0);
}

TEST_F(ThumbnailRendererTest, RealCaptureOfAClip)
{
    const std::string clip = m_media.file("Clip.MP4");
    // Thirty seconds at 10 frames a second give 300 frames, ample room for six cells at different
    // positions.
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=10", "-t", "30",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", clip})
                  .exitCode,
              0);
    EXPECT_TRUE(Render(Job(clip, 3, 2), Sheet()));
    CThumImage sheet;
    ASSERT_TRUE(sheet.Load(Sheet(), true)) << sheet.GetErrorText();
    EXPECT_EQ(sheet.GetWidth(), 160);
    EXPECT_EQ(sheet.GetHeight(), 90);
    EXPECT_EQ(sheet.GetColumns(), 3);
    EXPECT_EQ(sheet.GetRows(), 2);
    // The exact values are left open; they just have to rise strictly from cell to cell, which
    // shows that the cells are distinct and in order.
    for (int i = 1; i < 6; ++i)
        EXPECT_GT(sheet.GetCellValue(i)->value, sheet.GetCellValue(i - 1)->value);
    EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST_F(ThumbnailRendererTest, AviSynthScriptFallsBackToTheVideo)
{
    const std::string clip = m_media.file("clip.mp4");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=10", "-t", "5",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", clip})
                  .exitCode,
              0);
    // The script is named after the clip's extension. The avs folder has to exist already, because
    // ofstream creates no folders.
    std::ofstream(AppDir() + "avs/mp4.avs") << "DirectShowSource(\"%src\")\n";
    ThumbnailRenderSettings settings = Settings();
    settings.useAvs = true;
    EXPECT_TRUE(Render(Job(clip, 2, 1), Sheet(), settings));
    CThumImage sheet;
    EXPECT_TRUE(sheet.Load(Sheet(), false)) << sheet.GetErrorText();
    // The script generated for the job must be removed even though running it failed.
    EXPECT_FALSE(PathExists(AppDir() + "avs/__thum_temp.avs"));
    // The capture program's own reason comes first.
    EXPECT_EQ(m_log.Texts(LOG_WARNING),
              (std::vector<std::string>{"qzgrab: AviSynthスクリプトは実行できません: " + AppDir() + "avs/__thum_temp.avs",
                                        "AviSynthスクリプトを実行できないため、動画から直接サムネイルを作成します。" +
                                            clip}));
    // Falling back to the video is logged as a warning and not as an error, since the job still
    // gives a sheet.
    EXPECT_TRUE(m_log.Texts(LOG_ERROR).empty());
    EXPECT_TRUE(m_prompt.Asked().empty());
}

TEST(JobTempFolder, OneFolderPerOwnerMadeAgainWhenGoneAndRemovedAtTheEnd)
{
    TempDir parent;
    std::string first;
    {
        JobTempFolder folder;
        first = folder.Get(parent.path());
        ASSERT_FALSE(first.empty());
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ(first.rfind(parent.path() + "/", 0), 0u);
        EXPECT_EQ(folder.Get(parent.path()), first);
        JobTempFolder other;
        EXPECT_NE(other.Get(parent.path()), first);
        // Cutting off the parent's path and the slash gives the name relative to parent, which
        // write expects.
        parent.write(first.substr(parent.path().size() + 1) + "/zip_temp.jpg", "left over");
        // Removes the folder behind its owner's back; the next Get has to notice and make one
        // again instead of returning a dead path.
        ASSERT_EQ(::system(("rm -rf '" + first + "'").c_str()), 0);
        const std::string again = folder.Get(parent.path());
        EXPECT_TRUE(PathExists(again));
    }
    // The inner scope has ended, so both owners are destroyed by now and have removed their
    // folders, including the one made a second time.
    EXPECT_EQ(Names(parent.path()), std::vector<std::string>{});
}

}  // namespace

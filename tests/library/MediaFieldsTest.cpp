// Media fields of a file: JPEG pictures read in-process, every other file through
// fake tagpeek and vidsonde programs in a temporary program folder, and the real
// tools on files ffmpeg makes when the build has them.
#include "library/jobs/MediaFields.h"
#include "library/jobs/ProcessSlot.h"
#include "shared/StreamOut.h"
#include "shared/XmlDoc.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return SourceFolder() + "tests/library/media/" + name; }

// The block's children as "name=text" in document order.
std::vector<std::string> Children(const CXmlDoc& block)
{
    // Parses the text again into a document of its own, so the search position in the caller's
    // block neither matters nor moves.
    CXmlDoc doc(block.GetDocText());
    std::vector<std::string> out;
    // The marker keeps a missing fields element apart from an empty one, which gives an empty
    // list; the bad output cases rely on that.
    if (!doc.FindElement("fields") || !doc.EnterElement())
        return {"(no fields)"};
    while (doc.FindElement())
        out.push_back(doc.GetElementName() + "=" + doc.GetText());
    return out;
}

class MediaFields : public ::testing::Test {
protected:
    // A program of the program folder: a shell script with `body`. Every fake
    // notes each argument it was given in "<name>.args", one run per line.
    void FakeProgram(const std::string& name, const std::string& body)
    {
        const std::string path = m_folder.path() + name;
        fs::remove(path);
        // The ".args" name is relative, so Runs finds the notes only because the programs are
        // started with the program folder as their working directory. A run with the single
        // argument /x/a.mp4 adds the line "1:/x/a.mp4".
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> " + name + ".args\n" + body + "\n";
        WriteFileForTest(path, script);
        ::chmod(path.c_str(), 0755);
    }
    // The arguments each run of a fake got, "count:first".
    std::string Runs(const std::string& name) const { return ReadFileForTest(m_folder.path() + name + ".args"); }
    std::string Copy(const std::string& fixture, const std::string& name) const
    {
        const std::string target = m_dir.file(name);
        fs::copy_file(Fixture(fixture), target, fs::copy_options::overwrite_existing);
        return target;
    }

    TempProgramFolder m_folder;
    TempDir m_dir;
    // Set up anew for each test, so the warnings compared are those of that test alone.
    LogCapture m_log;
};

// The shell's printf turns the escapes into CR LF. The entity must come back as a plain "&", and
// the empty artist must stay as a child without text.
constexpr const char* kTagBlock =
    "printf '<fields>\\r\\n<title>Song &amp; Dance</title>\\r\\n<artist/>\\r\\n</fields>\\r\\n'";
// The line ends are CR CR LF here, so the tests also show that a doubled carriage return between
// the elements does no harm.
constexpr const char* kVidsondeBlock =
    "printf '<fields>\\r\\r\\n<container>MPEG Audio</container>\\r\\r\\n<movie_length>3</movie_length>\\r\\r\\n"
    "<movie_size>0</movie_size>\\r\\r\\n</fields>\\r\\r\\n'";

TEST_F(MediaFields, JpegWithExifGivesTheExactFourChildBlock)
{
    // Would note its run before failing, so the empty notes at the end prove that a JPEG starts no
    // program.
    FakeProgram("vidsonde", "exit 1");
    const std::string path = Copy("exif.jpg", "camera.jpg");
    CXmlDoc block;
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    // Whole KiB; the division drops the rest.
    const std::string size = std::to_string(fs::file_size(path) / 1024);
    // Compared as raw text and not through Children, so the line ends, the order and the absence
    // of a fifth child count too.
    EXPECT_EQ(block.GetDocText(), "<fields>\r\n<camera>QZCam Model 7</camera>\r\n<video>64x48</video>\r\n"
                                  "<create_time>2009:10:11 12:13:14</create_time>\r\n<movie_size>" +
                                      size + "</movie_size>\r\n</fields>\r\n");
    EXPECT_EQ(Runs("vidsonde"), "");
}

TEST_F(MediaFields, JpegTakesTheExifSizeAndThePlainDate)
{
    // The upper-case extension must be taken for a JPEG as well; no fake program is there to
    // answer for it.
    const std::string path = Copy("exif-size.jpg", "sized.JPG");
    CXmlDoc block;
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    EXPECT_EQ(Children(block), (std::vector<std::string>{"camera=", "video=1600x1200",
                                                         "create_time=2001:02:03 04:05:06", "movie_size=2"}));
}

TEST_F(MediaFields, JpegWithoutExifGivesItsDecodedSizeAndFileTime)
{
    const std::string path = Copy("plain.jpg", "x.JPG");
    // Prints the birth time and the modification time in seconds, such as "1700000000 1700000100";
    // the birth time is 0 where the file system does not tell it.
    const ChildResult stat = RunChild({"/usr/bin/stat", "-c", "%W %Y", path});
    ASSERT_EQ(stat.exitCode, 0);
    // stol stops at the space, so this reads the first number only.
    const long birth = std::stol(stat.out);
    const long modified = std::stol(stat.out.substr(stat.out.find(' ') + 1));
    // The birth time is expected where it is known, otherwise the modification time, written in
    // local time the way Exif writes dates.
    const ChildResult date =
        RunChild({"/bin/date", "-d", "@" + std::to_string(birth > 0 ? birth : modified), "+%Y:%m:%d %H:%M:%S"});
    CXmlDoc block;
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    // The first 19 characters are the date and time, "YYYY:MM:DD HH:MM:SS"; the cut drops the line
    // end that date prints.
    EXPECT_EQ(Children(block), (std::vector<std::string>{"camera=", "video=64x48",
                                                         "create_time=" + date.out.substr(0, 19), "movie_size=1"}));
}

TEST_F(MediaFields, TinyJpegHasSizeZeroAndRunsNoProgram)
{
    FakeProgram("vidsonde", kVidsondeBlock);
    // One byte short of a KiB, so 1023 / 1024 gives size 0. The content is no picture, which
    // leaves the camera and the dimensions empty but must not make the call fail.
    const std::string path = m_dir.write("x.JPG", std::string(1023, 'x'));
    CXmlDoc block;
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    const auto children = Children(block);
    // Ends the test here if a child is missing, since the lines below index the list. The third
    // child, the creation time, depends on the moment of the run and is not compared.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0], "camera=");
    EXPECT_EQ(children[1], "video=");
    EXPECT_EQ(children[3], "movie_size=0");
    EXPECT_EQ(Runs("vidsonde"), "");
}

TEST_F(MediaFields, JpegExtensionIsNotJpg)
{
    FakeProgram("tagpeek", kTagBlock);
    FakeProgram("vidsonde", kVidsondeBlock);
    // The content is a real JPEG with Exif data, so only the extension can send it to vidsonde.
    const std::string path = Copy("exif.jpg", "x.jpeg");
    CXmlDoc block;
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    EXPECT_EQ(Children(block), (std::vector<std::string>{"container=MPEG Audio", "movie_length=3", "movie_size=0"}));
    EXPECT_EQ(Runs("vidsonde"), "1:" + path + "\n");
    EXPECT_EQ(Runs("tagpeek"), "");
}

TEST_F(MediaFields, MusicTakesTagpeekFirstThenVidsonde)
{
    FakeProgram("tagpeek", kTagBlock);
    FakeProgram("vidsonde", kVidsondeBlock);
    // The extension alone makes a file music, in either case; the fakes never look at the content.
    for (const std::string name : {"a.mp3", "b.M4A", "c.aac"}) {
        const std::string path = m_dir.write(name, "ID3");
        CXmlDoc block;
        ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
        // The children of tagpeek stand before those of vidsonde.
        EXPECT_EQ(Children(block), (std::vector<std::string>{"title=Song & Dance", "artist=", "container=MPEG Audio",
                                                             "movie_length=3", "movie_size=0"}))
            << name;
    }
    EXPECT_TRUE(m_log.Texts(LOG_WARNING).empty());
}

TEST_F(MediaFields, FailedTagpeekLeavesVidsondesChildrenAndWarns)
{
    // Prints a complete block and then fails, so the test shows that the exit code decides and
    // that good-looking output of a failed run is dropped.
    FakeProgram("tagpeek", std::string(kTagBlock) + "; exit 1");
    FakeProgram("vidsonde", kVidsondeBlock);
    const std::string path = m_dir.write("song.mp3", "ID3");
    CXmlDoc block;
    // The call still succeeds: one program's failure costs only its own children and a warning.
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    EXPECT_EQ(Children(block), (std::vector<std::string>{"container=MPEG Audio", "movie_length=3", "movie_size=0"}));
    EXPECT_EQ(m_log.Texts(LOG_WARNING), std::vector<std::string>{"フィールド情報を取得できませんでした。" + path});
}

TEST_F(MediaFields, ProgramPastItsTimeOutAddsNothingAndLeavesNoProcess)
{
    FakeProgram("tagpeek", kTagBlock);
    // exec keeps the process number, so the one noted by the shell is that of the sleep which has
    // to be ended.
    FakeProgram("vidsonde", "echo $$ > vidsonde.pid\nexec sleep 100");
    const std::string path = m_dir.write("song.mp3", "ID3");
    ProcessSlot slot;
    CXmlDoc block;
    // One second is the time-out; the sleep of 100 seconds can only end by being stopped.
    ASSERT_TRUE(GetMediaFields(&slot, block, 1, path));
    EXPECT_EQ(Children(block), (std::vector<std::string>{"title=Song & Dance", "artist="}));
    // Zero means that the slot no longer names a running process.
    EXPECT_EQ(slot.Get(), 0);
    const std::string pid = ReadFileForTest(m_folder.path() + "vidsonde.pid");
    ASSERT_FALSE(pid.empty());
    // An ended process keeps its /proc entry until its parent has waited for it, so this also
    // shows that no zombie is left.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(std::stoi(pid))));
    EXPECT_EQ(m_log.Texts(LOG_WARNING),
              (std::vector<std::string>{"vidsonde が 1 秒以内に終わらなかったため、終了させました。",
                                        "フィールド情報を取得できませんでした。" + path}));
}

// One output of the vidsonde fake, with the children that must remain and the warnings in the
// order they are logged.
struct BadOutputCase {
    std::string name;
    std::string vidsonde;  // body of the fake
    std::vector<std::string> children;
    std::vector<std::string> warnings;  // "%s" stands for the file's path
};

class MediaFieldsBadOutput : public MediaFields, public ::testing::WithParamInterface<BadOutputCase> {};

TEST_P(MediaFieldsBadOutput, OnlyKnownColumnsSurvive)
{
    const BadOutputCase& c = GetParam();
    FakeProgram("vidsonde", c.vidsonde);
    const std::string path = m_dir.write("clip.mp4", "data");
    CXmlDoc block;
    // True even for useless output: the block then has an empty fields element, and the warning
    // alone tells of the failure.
    ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
    EXPECT_EQ(Children(block), c.children);
    std::vector<std::string> expected;
    for (std::string w : c.warnings) {
        // A warning that names no path, such as the one for too much output, is compared as it
        // stands.
        if (const std::size_t at = w.find("%s"); at != std::string::npos)
            w.replace(at, 2, path);
        expected.push_back(w);
    }
    EXPECT_EQ(m_log.Texts(LOG_WARNING), expected);
}

// Text around the block is skipped, and of a name given twice the first value stays, without a
// warning. A program may not set movie_path, although the movie table has that column. The octal
// bytes of LegacyText are Shift_JIS, 0x83 0x42 for ィ and 0x83 0x4F for グ, and must arrive as
// UTF-8. The bytes of UndecodableText are text in neither encoding, so that field alone is dropped
// and its neighbour is kept.
INSTANTIATE_TEST_SUITE_P(
    Outputs, MediaFieldsBadOutput,
    ::testing::Values(
        BadOutputCase{"NotXml", "echo hello", {}, {"フィールド情報を取得できませんでした。%s"}},
        BadOutputCase{"NoFields", "echo '<other><video>x</video></other>'", {}, {"フィールド情報を取得できませんでした。%s"}},
        BadOutputCase{"Empty", "true", {}, {"フィールド情報を取得できませんでした。%s"}},
        BadOutputCase{"TooLarge", "head -c 17000000 /dev/zero | tr '\\0' a", {},
                      {"vidsonde の出力が多すぎるため、終了させました。", "フィールド情報を取得できませんでした。%s"}},
        BadOutputCase{"UnknownColumns",
                      "echo '<fields><score>99</score><movie_path>/x</movie_path><video>v</video></fields>'",
                      {"video=v"},
                      {"不明なフィールド score を無視しました。%s", "不明なフィールド movie_path を無視しました。%s"}},
        BadOutputCase{"NameGivenTwice", "echo '<fields><video>first</video><video>second</video></fields>'",
                      {"video=first"}, {}},
        BadOutputCase{"TextAroundTheBlock", "echo 'warning: x'; echo '<fields><audio>a</audio></fields>'; echo tail",
                      {"audio=a"}, {}},
        BadOutputCase{"LegacyText", "printf '<fields><container>\\203\\102\\203\\117</container></fields>'",
                      {"container=ィグ"}, {}},
        BadOutputCase{"UndecodableText", "printf '<fields><container>\\377\\377</container><audio>a</audio></fields>'",
                      {"audio=a"}, {"フィールド container の値を読めないため無視しました。%s"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(MediaFields, NonRegularFilesRunNothing)
{
    FakeProgram("vidsonde", kVidsondeBlock);
    const std::string fifo = m_dir.file("pipe.mp4");
    // Opening a pipe that nobody writes to blocks, so code that opened the file before checking
    // its type would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_dir.file("folder.avi"));
    for (const std::string& path : {fifo, m_dir.file("folder.avi"), m_dir.file("missing.mp4"), std::string("/dev/null"),
                                    m_dir.file("pipe.jpg")}) {
        // Made only now, in the last round: a pipe named like a JPEG shows that the in-process
        // reading checks the file type as well.
        if (path.ends_with("pipe.jpg")) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        // Starts with content of its own, to show that a refused file leaves the caller's block
        // untouched.
        CXmlDoc block("<kept/>");
        EXPECT_FALSE(GetMediaFields(nullptr, block, 60, path)) << path;
        EXPECT_EQ(block.GetDocText(), "<kept/>");
    }
    EXPECT_EQ(Runs("vidsonde"), "");
}

TEST_F(MediaFields, AwkwardFileNamesReachTheProgramAsOneArgument)
{
    // Written without a line end, so the argument can be compared byte for byte, even for the name
    // that holds a line break itself.
    FakeProgram("vidsonde", "printf '%s' \"$1\" > last-arg\n" + std::string(kVidsondeBlock));
    // Blanks, quotes, command substitutions, a line break, printf directives and a leading dash:
    // each would change the argument, or run something, if the path went through a shell or a
    // format string.
    for (const std::string name : {"a b.mp4", "q\"uote's.mp4", "$(touch pwned).mp4", "`touch pwned`.mp4",
                                   "new\nline.mp4", "100%s%n.mp4", "-rf.mp4"}) {
        const std::string path = m_dir.write(name, "data");
        CXmlDoc block;
        ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
        EXPECT_EQ(ReadFileForTest(m_folder.path() + "last-arg"), path);
        EXPECT_EQ(Children(block).size(), 3u);
    }
    // A substitution carried out by a shell would have left this file in the working directory of
    // the program, which is the program folder.
    EXPECT_FALSE(fs::exists(m_folder.path() + "pwned"));
    EXPECT_FALSE(fs::exists(m_dir.file("pwned")));
}

TEST_F(MediaFields, RelativePathReachesTheProgramAbsolute)
{
    FakeProgram("vidsonde", "printf '%s' \"$1\" > last-arg\n" + std::string(kVidsondeBlock));
    m_dir.write("rel.mp4", "data");
    const fs::path old = fs::current_path();
    // The relative name is only valid from this folder, while the program runs in its own; passed
    // on unchanged, it would name nothing there.
    fs::current_path(m_dir.path());
    CXmlDoc block;
    const bool ok = GetMediaFields(nullptr, block, 60, "rel.mp4");
    // Put back before the result is checked, because a failed ASSERT returns at once and would
    // leave later tests in a folder that is then deleted.
    fs::current_path(old);
    ASSERT_TRUE(ok);
    // The working directory is reported with its links resolved, so the expected path is resolved
    // too.
    EXPECT_EQ(ReadFileForTest(m_folder.path() + "last-arg"), fs::canonical(m_dir.file("rel.mp4")).string());
}

#ifdef QZ_HAVE_REAL_TOOLS
// The real companion programs of the build, on files ffmpeg makes now.
class MediaFieldsRealTools : public ::testing::Test {
protected:
    TempProgramFolder m_folder;
    TempDir m_dir;
};

// The options strip the section lines and the key, which leaves a bare number such as "3.500000"
// for stod.
std::string FfprobeDuration(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                    "default=noprint_wrappers=1:nokey=1", path});
    return r.out;
}

TEST_F(MediaFieldsRealTools, ClipAndTaggedMusic)
{
    // The lengths of 3.5 and 2.5 seconds lie between whole seconds, so a length that is cut can be
    // told from one rounded up.
    const std::string clip = m_dir.file("clip.avi");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t",
                        "3.5", "-c:v", "mjpeg", clip})
                  .exitCode,
              0);
    const std::string song = m_dir.file("song.mp3");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2.5",
                        "-metadata", "title=Real Title", "-c:a", "libmp3lame", song})
                  .exitCode,
              0);
    for (const std::string& path : {clip, song}) {
        CXmlDoc block;
        ASSERT_TRUE(GetMediaFields(nullptr, block, 60, path));
        std::vector<MediaField> fields;
        ASSERT_TRUE(ReadMediaFields(block, path, fields));
        // Gives "(none)" for a column that is not there, which equals none of the expected values
        // and shows up clearly in the failure message.
        auto value = [&](std::string_view column) {
            for (const MediaField& f : fields) {
                if (f.column == column)
                    return f.value;
            }
            return std::string("(none)");
        };
        const double duration = std::stod(FfprobeDuration(path));
        // The cast drops the fraction: 3.5 seconds are expected as "3".
        EXPECT_EQ(value("movie_length"), std::to_string(static_cast<long long>(duration))) << path;
        EXPECT_EQ(value("movie_size"), std::to_string(fs::file_size(path) / 1024)) << path;
        if (path == song) {
            EXPECT_EQ(value("title"), "Real Title");
        }
    }
}
#endif

}  // namespace

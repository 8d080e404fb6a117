/*
 * Runs the built actor program on zip archives and checks which pictures it writes, under which
 * names and with which exit code. Each test gets a fresh folder with ten numbered pictures, packs
 * some of them through Python's zipfile and points the program's output into the subfolder "out".
 * Outputs are matched to the pictures byte by byte, so the tests also show that the data is copied
 * unchanged although the output is named .jpg. Archives and sources lie outside "out", so its
 * listing holds nothing but what the program wrote.
 */
#include "tests/programs/ProgramTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Ten small PNGs "p1.png" to "p10.png", each of its own colour, in a zip
// written in a shuffled order, so that only a natural sort puts them right.
class ActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 10; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            // The red part, 20 to 200, differs for each picture, and with it the file's bytes. Two
            // equal pictures would make a match by content ambiguous.
            image.fill(qRgb(i * 20, 64, 128));
            ASSERT_TRUE(image.save(QString::fromStdString(Picture(i)), "PNG"));
        }
        ASSERT_EQ(::mkdir(m_dir.file("out").c_str(), 0700), 0);
    }

    std::string Picture(int i) const { return m_dir.file("p" + std::to_string(i) + ".png"); }
    std::string Out(const std::string& name) const { return m_dir.file("out/" + name); }
    std::vector<std::string> OutNames() const { return FolderNames(m_dir.file("out")); }

    // A zip of the given members: (name in the archive, file whose bytes it holds).
    std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) const
    {
        // Names are stored exactly as given (ZipInfo keeps "../" and a leading "/").
        std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "a=sys.argv[2:]\n"
                             "for i in range(0,len(a),2): z.writestr(zipfile.ZipInfo(a[i]),open(a[i+1],'rb').read())\n"
                             "z.close()\n";
        std::vector<std::string> args{m_dir.file(name)};
        for (const auto& [inside, file] : members) {
            args.push_back(inside);
            args.push_back(file);
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the path.
        EXPECT_TRUE(Python(script, args));
        return m_dir.file(name);
    }

    std::string TenPictures() const
    {
        std::vector<std::pair<std::string, std::string>> members;
        for (int i : {3, 10, 1, 7, 2, 9, 4, 6, 5, 8})
            members.push_back({"p" + std::to_string(i) + ".png", Picture(i)});
        return Zip("ten.zip", members);
    }

    bool SameBytes(const std::string& a, const std::string& b) const
    {
        const std::string x = ReadFileForTest(a);
        // An empty first file never matches, so two empty reads cannot pass as the same picture.
        return !x.empty() && x == ReadFileForTest(b);
    }

    TempDir m_dir;
};

TEST_F(ActorTest, SpreadsThePicturesOverTheCellsInNaturalOrder)
{
    // With n pictures and c cells, cell k takes the picture at index k * n / c, rounded down. Ten
    // over four gives 0, 2, 5 and 7, which are p1, p3, p6 and p8. A single cell gets no number in
    // its name, and with more cells than pictures nothing is repeated.
    const std::string zip = TenPictures();
    struct Case {
        const char* cells;
        std::vector<std::pair<std::string, int>> expected;  // output name, picture number
    } cases[] = {
        {"4", {{"zip_temp_0.jpg", 1}, {"zip_temp_1.jpg", 3}, {"zip_temp_2.jpg", 6}, {"zip_temp_3.jpg", 8}}},
        {"1", {{"zip_temp.jpg", 1}}},
        {"12", {{"zip_temp_0.jpg", 1}, {"zip_temp_1.jpg", 2}, {"zip_temp_2.jpg", 3}, {"zip_temp_3.jpg", 4},
                {"zip_temp_4.jpg", 5}, {"zip_temp_5.jpg", 6}, {"zip_temp_6.jpg", 7}, {"zip_temp_7.jpg", 8},
                {"zip_temp_8.jpg", 9}, {"zip_temp_9.jpg", 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        const ChildResult run = RunProgram("actor", {"-c", c.cells, "-d", Out("zip_temp.jpg"), zip});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> names;
        for (const auto& [name, picture] : c.expected) {
            names.push_back(name);
            EXPECT_TRUE(SameBytes(Out(name), Picture(picture))) << name << " should be p" << picture;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(OutNames(), names);
        // The next case compares the whole listing, so no output may be left over from this one.
        for (const std::string& name : OutNames())
            ASSERT_EQ(::unlink(Out(name).c_str()), 0);
    }
}

TEST_F(ActorTest, RandomPicksDistinctPicturesInOrder)
{
    const std::string zip = TenPictures();
    // The choice is random, so one run could satisfy the checks by luck; several make that less
    // likely.
    for (int run = 0; run < 5; ++run) {
        ASSERT_EQ(RunProgram("actor", {"-r", "-c", "4", "-d", Out("zip_temp.jpg"), zip}).exitCode, 0);
        int last = 0;
        for (int cell = 0; cell < 4; ++cell) {
            const std::string out = Out("zip_temp_" + std::to_string(cell) + ".jpg");
            int found = 0;
            for (int i = 1; i <= 10 && found == 0; ++i)
                found = SameBytes(out, Picture(i)) ? i : 0;
            // A strictly rising number proves both order and distinctness. An output that matches
            // no picture leaves found at 0 and fails here too.
            EXPECT_GT(found, last) << "cell " << cell;
            last = found;
            ASSERT_EQ(::unlink(out.c_str()), 0);
        }
        EXPECT_TRUE(OutNames().empty());
    }
}

TEST_F(ActorTest, EntryNamesNeverNameTheOutput)
{
    // Two levels below the test folder, so that "../../x.png" would land inside it, where the
    // check below can look for it.
    ASSERT_EQ(::mkdir(m_dir.file("out/deep").c_str(), 0700), 0);
    const std::string zip =
        Zip("climb.zip", {{"../../x.png", Picture(1)}, {"/tmp/abs-actor-test.png", Picture(2)}});
    const std::string target = m_dir.file("out/deep/zip_temp.jpg");
    ASSERT_EQ(RunProgram("actor", {"-c", "2", "-d", target, zip}).exitCode, 0);
    EXPECT_EQ(FolderNames(m_dir.file("out/deep")), (std::vector<std::string>{"zip_temp_0.jpg", "zip_temp_1.jpg"}));
    EXPECT_TRUE(SameBytes(m_dir.file("out/deep/zip_temp_0.jpg"), Picture(1)));  // "." sorts before "/"
    EXPECT_TRUE(SameBytes(m_dir.file("out/deep/zip_temp_1.jpg"), Picture(2)));
    EXPECT_EQ(OutNames(), std::vector<std::string>{"deep"});
    struct stat st {};
    EXPECT_NE(::stat(m_dir.file("x.png").c_str(), &st), 0);
    EXPECT_NE(::stat("/tmp/abs-actor-test.png", &st), 0);
}

TEST_F(ActorTest, SkipsLinksFoldersOtherFilesAndHugeEntries)
{
    // The unwanted entries are a symbolic link, marked by its Unix mode in the upper 16 bits, a
    // folder, a text file and a picture one byte over 64 MiB. Their names sort before "b.PNG", so
    // any of them wrongly accepted would take the first cell. The good entry also shows that the
    // extension's case does not matter.
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
        "i=zipfile.ZipInfo('a1.png'); i.external_attr=(0o120777<<16); i.create_system=3\n"
        "z.writestr(i,'p5.png')\n"
        "z.writestr('a2.png/','')\n"
        "z.writestr('a3.txt','text')\n"
        "z.writestr('a4.png',b'\\0'*(64*1024*1024+1))\n"
        "z.write(sys.argv[2],'b.PNG')\n"
        "z.close()\n";
    const std::string zip = m_dir.file("mixed.zip");
    ASSERT_TRUE(Python(script, {zip, Picture(7)}));
    ASSERT_EQ(RunProgram("actor", {"-c", "3", "-d", Out("zip_temp.jpg"), zip}).exitCode, 0);
    // The number stays in the name because three cells were asked for, though only one could be
    // filled.
    EXPECT_EQ(OutNames(), std::vector<std::string>{"zip_temp_0.jpg"});
    EXPECT_TRUE(SameBytes(Out("zip_temp_0.jpg"), Picture(7)));
}

TEST_F(ActorTest, ArchivesWithoutUsablePicturesExitWithOneAndWriteNothing)
{
    const std::string ten = TenPictures();
    const std::string whole = ReadFileForTest(ten);
    std::string flipped = whole;
    // Starts after the 30 fixed bytes of the first local header, so the file still begins like a
    // zip and the damage shows only further in.
    for (size_t i = 30; i < flipped.size(); i += 7)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    // Bit 0 of the flags means encrypted; the flags lie 6 bytes into a local header and 8 into a
    // central one. The data itself stays as it was.
    const std::string encryptScript =
        // Marks every member as encrypted in its local and central headers.
        "import sys\n"
        "d=bytearray(open(sys.argv[1],'rb').read())\n"
        "i=d.find(b'PK\\x03\\x04')\n"
        "while i>=0: d[i+6]|=1; i=d.find(b'PK\\x03\\x04',i+4)\n"
        "i=d.find(b'PK\\x01\\x02')\n"
        "while i>=0: d[i+8]|=1; i=d.find(b'PK\\x01\\x02',i+4)\n"
        "open(sys.argv[2],'wb').write(bytes(d))\n";
    ASSERT_TRUE(Python(encryptScript, {ten, m_dir.file("locked.zip")}));
    const std::vector<std::string> archives = {
        m_dir.write("garbage.zip", "this is not an archive at all"),
        m_dir.write("flipped.zip", flipped),
        m_dir.write("cut.zip", whole.substr(0, whole.size() / 3)),
        Zip("text.zip", {{"readme.txt", Picture(1)}, {"p1.png.bak", Picture(2)}}),
        m_dir.file("locked.zip"),
        m_dir.file("missing.zip"),
        m_dir.path(),
    };
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        const ChildResult run = RunProgram("actor", {"-c", "4", "-d", Out("zip_temp.jpg"), archive});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(OutNames().empty());
    }
}

TEST_F(ActorTest, BadCommandLinesExitWithTwo)
{
    // The archive is a good one, so only the command line can be the reason for failing. Code 2
    // keeps such mistakes apart from the 1 given for unusable archives.
    const std::string zip = TenPictures();
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-c", "4", zip},
        {"-d", Out("zip_temp.jpg"), zip},
        {"-c", "0", "-d", Out("zip_temp.jpg"), zip},
        {"-c", "four", "-d", Out("zip_temp.jpg"), zip},
        {"-c", "4", "-d", Out("zip_temp.jpg")},
        {"-c", "4", "-d", Out("zip_temp.jpg"), zip, zip},
        {"-x", "-c", "4", "-d", Out("zip_temp.jpg"), zip},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(RunProgram("actor", line).exitCode, 2);
        EXPECT_TRUE(OutNames().empty());
    }
}

}  // namespace

// What the document reads about its files: the registrable extensions from a
// library's settings, and re-reading one movie's media fields and content hash,
// with fake companion programs; sqlite3 and python3 are the independent readers.
#include "library/document/QuazelDoc.h"
#include "shared/StreamOut.h"
#include "shared/XmlDoc.h"
#include "shared/PathParts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a library without settings accepts, in this order; the comparison below is by joined text,
// so the order counts too.
const std::string kVideoExtensions = "avi,wmv,mpg,rm,rmvb,flv,asf,mpeg,mkv,swf,ogm,mp4,mov,avs,divx,3gp,3g2,m4v";

struct ExtensionCase {
    // Becomes the suffix of the test name, so GoogleTest requires it to be unique and made of
    // letters, digits and underscores.
    std::string name;
    std::string rows;        // INSERT statements for the system table
    std::string list;        // the registrable extensions, joined by ","
    std::string registrable; // which of the sample names may be registered
};

class ExtensionFilter : public LibraryFixture, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionFilter, SettingsGiveTheListAndMembership)
{
    const ExtensionCase& c = GetParam();
    const std::string path = m_tmp.file("lib.qz");
    // The rows have to be in the library before it is opened, since the list is checked straight
    // after OnOpenDocument.
    MakeLibrary(path, c.rows);
    MakeDoc();
    ASSERT_TRUE(m_doc->OnOpenDocument(path));
    std::string list;
    for (const std::string& e : m_doc->m_acceptedExtensions)
        list += (list.empty() ? "" : ",") + e;
    EXPECT_EQ(list, c.list);
    std::string registrable;
    // The samples cover a name without extension, upper and mixed case, and extensions that some
    // cases add or remove. A.AVI passes against "avi", so membership ignores case.
    for (const std::string name : {"none", "A.AVI", "x.m2ts", "y.m4v", "z.Wav"}) {
        const std::string extension = PathParts::FromPath("/d/" + name).extension;
        if (m_doc->IsExtensionAccepted(extension))
            registrable += (registrable.empty() ? "" : " ") + name;
    }
    EXPECT_EQ(registrable, c.registrable);
}

// The category picks the base list, extAdd appends to it and extDel removes from it. ' avi , MPG'
// is trimmed and matched without case, so avi and mpg go while mpeg stays. 'WAV' is stored as wav
// after the three music extensions. With m4v both built in and added, deleting 'M4V' leaves none.
// The category 'video' is unknown and gives an empty base, and the empty pieces of ',,avi,' are
// dropped, so avi alone remains.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtensionFilter,
    ::testing::Values(
        ExtensionCase{"NoRows", "", kVideoExtensions, "A.AVI y.m4v"},
        ExtensionCase{"MusicAndAWav", "INSERT INTO system VALUES('mediaType', '音楽ファイル');"
                                      "INSERT INTO system VALUES('extAdd', 'WAV');",
                      "mp3,m4a,aac,wav", "z.Wav"},
        ExtensionCase{"DeletedPiecesAreTrimmed", "INSERT INTO system VALUES('extDel', ' avi , MPG');",
                      "wmv,rm,rmvb,flv,asf,mpeg,mkv,swf,ogm,mp4,mov,avs,divx,3gp,3g2,m4v", "y.m4v"},
        ExtensionCase{"AddedPiecesAreTrimmed", "INSERT INTO system VALUES('extAdd', 'ts, m2ts');", kVideoExtensions + ",ts,m2ts",
                      "A.AVI x.m2ts y.m4v"},
        ExtensionCase{"TwiceListedAndDeletedIsGone", "INSERT INTO system VALUES('extAdd', 'm4v');"
                                                     "INSERT INTO system VALUES('extDel', 'M4V');",
                      "avi,wmv,mpg,rm,rmvb,flv,asf,mpeg,mkv,swf,ogm,mp4,mov,avs,divx,3gp,3g2", "A.AVI"},
        ExtensionCase{"UnknownCategory", "INSERT INTO system VALUES('mediaType', 'video');"
                                         "INSERT INTO system VALUES('extAdd', ',,avi,');",
                      "avi", "A.AVI"}),
    [](const auto& info) { return info.param.name; });

// A library with two movies, their files and their sheets in two size folders.
class RefreshMediaInfoTest : public LibraryFixture {
protected:
    RefreshMediaInfoTest()
    {
        m_library = m_tmp.file("lib.qz");
        m_movie = m_tmp.write("clip.mp4", std::string(200000, 'a'));
        m_other = m_tmp.write("other.mp4", std::string(10, 'b'));
        // Both movies carry the same hash, so the sheets of one can be told from those of the
        // other by the name before the # alone. Renaming by hash only would also move the sheets
        // of movie 2.
        MakeLibrary(m_library,
                    "INSERT INTO system VALUES('thum', '" + m_tmp.file("thum") + "');"
                    "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date, hash, "
                    "score, video) VALUES (1, 'clip', '" + m_movie + "', 0, 0, 0, '0ddba11a', 5, 'old video');"
                    "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date, hash) "
                    "VALUES (2, 'other', '" + m_other + "', 0, 0, 0, '0ddba11a');");
        for (const std::string size : {"160x120x4x3", "80x60x1x1"}) {
            fs::create_directories(m_tmp.file("thum/" + size));
            m_tmp.write("thum/" + size + "/clip.#0ddba11a.jpg", "sheet");
            m_tmp.write("thum/" + size + "/other.#0ddba11a.jpg", "sheet");
        }
        // It carries the old hash but lies directly in the sheet folder, so a rename that goes
        // through the size folders must leave it.
        m_tmp.write("thum/loose.#0ddba11a.jpg", "not in a size folder");
        MakeDoc();
        // A constructor cannot use ASSERT_TRUE, which returns from the function on failure, so a
        // failed open is reported and the test goes on.
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
    }

    // Puts a shell script in the place of the companion program. What body prints is the reply the
    // document reads, and the script gets the movie's path as its first argument.
    void FakeVidsonde(const std::string& body)
    {
        const std::string path = AppDir() + "vidsonde";
        fs::remove(path);
        std::FILE* f = std::fopen(path.c_str(), "w");
        // A failure here leaves this helper only; the calling test continues.
        ASSERT_NE(f, nullptr);
        const std::string script = "#!/bin/sh\n" + body + "\n";
        std::fwrite(script.data(), 1, script.size(), f);
        // The script must be closed before it is run, as Linux refuses to execute a file that is
        // still open for writing.
        std::fclose(f);
        ::chmod(path.c_str(), 0755);
    }

    // The warnings that name the movie's file.
    std::vector<std::string> MovieWarnings() const
    {
        // Keeps the order of the log and drops warnings that do not contain the movie's path.
        std::vector<std::string> out;
        for (const std::string& w : m_log.Texts(LOG_WARNING)) {
            if (w.find(m_movie) != std::string::npos)
                out.push_back(w);
        }
        return out;
    }

    std::string m_library, m_movie, m_other;
    // Members are built before the constructor's body runs, so the log is captured from the making
    // of the library onwards.
    LogCapture m_log;
};

TEST_F(RefreshMediaInfoTest, StoresFieldsAndMovesTheSheetsToTheNewHash)
{
    // The reply mixes fields to store with score and movie_path, which it may not change. The run
    // of quotes in the middle is shell quoting that prints it's, to try a quote in a stored value.
    FakeVidsonde("printf '<fields>\\r\\n<container>MP4</container>\\r\\n<video>it'\"'\"'s new</video>\\r\\n"
                 "<score>99</score>\\r\\n<movie_path>/x</movie_path>\\r\\n<movie_size>195</movie_size>\\r\\n"
                 "</fields>\\r\\n'");
    // The first bytes change after registration.
    {
        // Opened for update, so seven bytes are replaced in place and the size stays 200000.
        std::FILE* f = std::fopen(m_movie.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs("changed", f);
        std::fclose(f);
    }
    // Taken after the change and by a separate program, so it is the value that the refresh has to
    // arrive at by itself.
    const std::string hash = HashByPython(m_movie);
    ASSERT_TRUE(m_doc->RefreshMediaInfo(1));
    // The score is still 5 and the path is the real one, although the reply said 99 and /x.
    EXPECT_EQ(Sql(m_library, "SELECT hash, container, video, movie_size, score, movie_path FROM movie "
                             "WHERE movie_id = 1;"),
              hash + "|MP4|it's new|195|5|" + m_movie + "\n");
    EXPECT_EQ(Sql(m_library, "SELECT hash FROM movie WHERE movie_id = 2;"), "0ddba11a\n");
    for (const std::string size : {"160x120x4x3", "80x60x1x1"}) {
        EXPECT_TRUE(fs::exists(m_tmp.file("thum/" + size + "/clip.#" + hash + ".jpg"))) << size;
        EXPECT_FALSE(fs::exists(m_tmp.file("thum/" + size + "/clip.#0ddba11a.jpg"))) << size;
        EXPECT_TRUE(fs::exists(m_tmp.file("thum/" + size + "/other.#0ddba11a.jpg"))) << size;
    }
    EXPECT_TRUE(fs::exists(m_tmp.file("thum/loose.#0ddba11a.jpg")));
    EXPECT_EQ(MovieWarnings(),
              (std::vector<std::string>{"不明なフィールド score を無視しました。" + m_movie,
                                        "不明なフィールド movie_path を無視しました。" + m_movie}));
}

TEST_F(RefreshMediaInfoTest, FileGoneAfterItsFieldsKeepsHashAndSheets)
{
    // The script deletes the movie before it answers, so the fields arrive but there is no content
    // left to hash.
    FakeVidsonde("rm -f \"$1\"\nprintf '<fields><container>MP4</container></fields>'");
    // Still a success: the fields are stored, the old hash stays, and so the sheets keep their
    // names.
    ASSERT_TRUE(m_doc->RefreshMediaInfo(1));
    EXPECT_FALSE(fs::exists(m_movie));
    EXPECT_EQ(Sql(m_library, "SELECT hash, container FROM movie WHERE movie_id = 1;"), "0ddba11a|MP4\n");
    for (const std::string size : {"160x120x4x3", "80x60x1x1"})
        EXPECT_TRUE(fs::exists(m_tmp.file("thum/" + size + "/clip.#0ddba11a.jpg"))) << size;
    EXPECT_EQ(MovieWarnings().size(), 1u);
}

TEST_F(RefreshMediaInfoTest, AFailedWriteKeepsTheRowAndTheSheetNamesAndSaysFalse)
{
    FakeVidsonde("printf '<fields><container>MP4</container></fields>'");
    {
        // The content has to differ, or the new hash could equal the stored one and unchanged
        // sheet names would prove nothing.
        std::FILE* f = std::fopen(m_movie.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs("changed", f);
        std::fclose(f);
    }
    Sql(m_library, "CREATE TRIGGER refuse BEFORE UPDATE ON movie BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(m_doc->RefreshMediaInfo(1));
    EXPECT_EQ(Sql(m_library, "SELECT hash, container FROM movie WHERE movie_id = 1;"), "0ddba11a|\n");
    for (const std::string size : {"160x120x4x3", "80x60x1x1"})
        EXPECT_TRUE(fs::exists(m_tmp.file("thum/" + size + "/clip.#0ddba11a.jpg"))) << size;
    EXPECT_EQ(m_log.Texts(LOG_ERROR), std::vector<std::string>{"SQLITE_CONSTRAINT[19]: refused"});

    // A row removed after it was read is no success either.
    Sql(m_library, "DROP TRIGGER refuse; CREATE TRIGGER vanish BEFORE UPDATE ON movie "
                   "BEGIN DELETE FROM movie WHERE movie_id = old.movie_id; SELECT RAISE(IGNORE); END;");
    // The trigger deletes the row and RAISE(IGNORE) drops the update without an error, so the
    // statement succeeds with no row changed. The absence of an error is therefore not enough for
    // true.
    EXPECT_FALSE(m_doc->RefreshMediaInfo(1));
    for (const std::string size : {"160x120x4x3", "80x60x1x1"})
        EXPECT_TRUE(fs::exists(m_tmp.file("thum/" + size + "/clip.#0ddba11a.jpg"))) << size;
}

TEST_F(RefreshMediaInfoTest, MissingMovieOrFileChangesNothing)
{
    // The companion program works, so the failures below come from the missing row or file.
    FakeVidsonde("printf '<fields><container>MP4</container></fields>'");
    EXPECT_FALSE(m_doc->RefreshMediaInfo(3));
    EXPECT_FALSE(m_doc->RefreshMediaInfo(0));
    fs::remove(m_movie);
    // A file gone before the refresh makes it fail as a whole, unlike one that vanishes after its
    // fields were read.
    EXPECT_FALSE(m_doc->RefreshMediaInfo(1));
    EXPECT_EQ(Sql(m_library, "SELECT hash, container, video FROM movie WHERE movie_id = 1;"), "0ddba11a||old video\n");
}

TEST_F(RefreshMediaInfoTest, MediaInfoByIdReadsTheStoredPath)
{
    FakeVidsonde("printf '<fields><audio>AAC</audio></fields>'");
    CXmlDoc block;
    ASSERT_TRUE(m_doc->GetMediaInfoById(block, 1));
    // The reply came on one line; the text of the block has a line break after each element.
    EXPECT_EQ(block.GetDocText(), "<fields>\r\n<audio>AAC</audio>\r\n</fields>\r\n");
    CXmlDoc untouched("<kept/>");
    // No movie has this id, and the caller's block keeps what it held.
    EXPECT_FALSE(m_doc->GetMediaInfoById(untouched, 7));
    EXPECT_EQ(untouched.GetDocText(), "<kept/>");
}

}  // namespace

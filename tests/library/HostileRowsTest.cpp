// A management file may come from someone else: its rows name sheets, bookmark
// pictures, files to copy and CSV fields. Rows made to climb out of the
// library's folders ("..", absolute paths, separators, hashes that are no
// hashes) are opened in a real library with the real worker and real files,
// and a folder outside is compared byte for byte before and after: nothing there
// is created, written, renamed or removed. Well-formed rows, with blanks and
// Japanese in their names, keep working.
#include "library/db/CppSQLite3Query.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/DownloadJob.h"
#include "library/search/FileUrl.h"
#include "library/search/ThumbnailPath.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "shared/FileUtil.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/library/ScriptedDocDialogs.h"
#include "tests/library/ScriptedFileChooser.h"
#include "tests/library/WorkerNotices.h"
#include "tests/support/WaitFor.h"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A row whose hash would take its sheet elsewhere: "@" stands for the outside
// folder. Each names a picture of its own, so that its sheet can be made.
struct HostileHash {
    const char* name;
    std::string hash;
};

const HostileHash kHostileHashes[] = {
    {"Climbing", "/../../../../../../../../../../../..@/x/pwned"},
    {"Parent", "../x"},
    {"Absolute", "@/abs"},
    {"Slash", "a/b"},
    {"Empty", ""},
    {"NotHex", "zzzzzzzz"},
    {"NineDigits", "123456789"},
    {"SevenDigits", "1234567"},
    {"Dots", ".."},
};

// Bookmark rows that name no picture inside the bookmark folder.
const std::vector<std::string> kHostileBookmarks = {"../../../../../../../../../../..@/keep.txt", "@/keep.txt",
                                                    "sub/../../../../../../../../../../../..@/keep.txt", "a//b.jpg",
                                                    "./b.jpg", "..", ".", ""};

const std::string kDates = "'2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01 00:00:00'";

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Every entry below `root` with its kind and, for a file, its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string relative = it->path().string().substr(root.size());
        if (it->is_symlink(error))
            entries[relative] = "link";
        else if (it->is_directory(error))
            entries[relative] = "folder";
        else
            entries[relative] = "file " + ReadFileForTest(it->path().string());
    }
    return entries;
}

class HostileRowsTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_app->SetShellHost(&m_shell);
        m_outside = m_tmp.file("outside");
        m_media = m_tmp.file("media");
        m_library = m_tmp.file("lib/lib.qz");
        fs::create_directories(m_outside + "/sub");
        fs::create_directories(m_media);
        fs::create_directories(m_tmp.file("lib"));
        m_tmp.write("outside/keep.txt", "keep");
        m_tmp.write("outside/sub/keep.jpg", "a picture someone keeps");
        m_tmp.write("outside/abs.jpg", "not a sheet");
        m_before = Snapshot(m_outside);
        m_thumbs = AppDir() + "thum/lib";
        m_sizeFolder = m_thumbs + "/160x90x2x2";
    }
    void TearDown() override
    {
        if (m_doc)
            m_doc->StopWorker();
        DeliverPosted();
        EXPECT_EQ(Snapshot(m_outside), m_before) << "the folder outside the library changed";
    }

    std::string Outside(const std::string& text) const
    {
        std::string out;
        for (const char c : text)
            out += c == '@' ? m_outside : std::string(1, c);
        return out;
    }

    std::string Picture(const std::string& name, QRgb color)
    {
        const std::string path = m_media + "/" + name;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    static std::string Movie(int id, const std::string& path, const std::string& hash)
    {
        return "INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) "
               "VALUES (" + std::to_string(id) + ", 'm', " + Quote(path) + ", " + Quote(hash) + ", " + kDates + ");";
    }

    // The library with the hostile rows (ids from 1), two good ones after them,
    // and `extra` SQL; opened as a user opens it.
    void OpenLibrary(const std::string& extra = {})
    {
        std::string sql = "BEGIN;";
        int id = 1;
        for (const HostileHash& row : kHostileHashes) {
            const std::string picture = Picture(std::string(row.name) + " clip.png", qRgb(id * 20, 0, 0));
            m_hostile[id] = picture;
            sql += Movie(id++, picture, Outside(row.hash));
        }
        for (const std::string name : {"a movie.png", "動画 です.png"}) {
            const std::string picture = Picture(name, qRgb(0, id * 20, 0));
            m_good[id] = picture;
            sql += Movie(id++, picture, HashByPython(picture));
        }
        MakeLibrary(m_library, sql + "COMMIT;" + extra);
        // The folders an older run would have left for the hostile names, so
        // that a path through them would lead outside.
        for (const HostileHash& row : kHostileHashes)
            fs::create_directories(m_sizeFolder + "/" + row.name + " clip.#");
        ASSERT_TRUE(m_app->OpenDatabase(m_library));
        MakeDoc();
        m_doc->SetWorkerIdleSleep(std::chrono::milliseconds(1));
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        std::lock_guard lock(m_doc->m_queueLock);
        m_doc->m_thumbWidth = 160;
        m_doc->m_thumbHeight = 90;
        m_doc->m_thumbColumns = 2;
        m_doc->m_thumbRows = 2;
    }

    // Starts the worker, once, and waits until it has nothing left to do.
    void RunWorker()
    {
        if (!m_workerStarted)
            m_doc->StartWorker();
        m_workerStarted = true;
        EXPECT_TRUE(WaitFor([this] {
            std::lock_guard lock(m_doc->m_queueLock);
            return m_doc->m_bWorkerIdle && !m_doc->m_bHoldJobs && !m_doc->m_bCheckThumbnails &&
                   !m_doc->m_bCheckBookmarks && !m_doc->m_bRemoveLeftovers && m_doc->m_thumbQueue.empty() &&
                   m_doc->m_copyMoveQueue.empty() && m_doc->m_registerQueue.empty();
        }));
        DeliverPosted();
    }

    std::string Hash(int id) { return Sql(m_library, "SELECT hash FROM movie WHERE movie_id = " + std::to_string(id) + ";"); }
    std::string Sheet(const std::string& picture, const std::string& hash) const
    {
        return m_sizeFolder + "/" + PathParts::FromPath(picture).name + ".#" + hash + ".jpg";
    }
    std::string MovieObject(int id)
    {
        DatabaseLockGuard lock(m_app->m_dbLock);
        CppSQLite3Query q = m_app->m_db.ExecQuery("SELECT * FROM movie WHERE movie_id = " + std::to_string(id));
        return q.Eof() ? std::string() : m_doc->FormatMovieObject(q, 1, false, 0, 0, 0, 0);
    }

    NoticeShellHost m_shell;
    std::string m_outside, m_media, m_library, m_thumbs, m_sizeFolder;
    std::map<std::string, std::string> m_before;
    std::map<int, std::string> m_hostile;  // id → its picture
    std::map<int, std::string> m_good;
    bool m_workerStarted = false;
};

// The worker makes every sheet under the hash of its file, and a row whose hash
// is no hash takes that one (with a line in the run log); a row whose file cannot
// be read either gets no sheet, and one line, once.
TEST_F(HostileRowsTest, SheetsOfRowsWithoutASheetKeyAreMadeUnderTheirFilesHash)
{
    const int gone = 100;
    const std::string missing = m_media + "/gone.png";
    OpenLibrary(Movie(gone, missing, Outside("/../../../../../../../../../..@/x/gone")));
    LogCapture log;
    m_doc->RequestThumbnails(false);
    RunWorker();

    std::set<std::string> expected;
    std::vector<std::string> warnings;
    for (const auto& [id, picture] : m_hostile) {
        const std::string hash = HashByPython(picture);
        EXPECT_EQ(Hash(id), hash + "\n") << picture;
        expected.insert(PathParts::FromPath(Sheet(picture, hash)).GetFileName());
        warnings.push_back("ID " + std::to_string(id) + " のハッシュ値が正しくないため、ファイルから求め直しました。" +
                           picture);
    }
    for (const auto& [id, picture] : m_good) {
        EXPECT_EQ(Hash(id), HashByPython(picture) + "\n") << picture;
        expected.insert(PathParts::FromPath(Sheet(picture, HashByPython(picture))).GetFileName());
    }
    warnings.push_back("サムネイルの名前に使うハッシュ値がないため、サムネイルを作りませんでした。" + missing);
    for (const HostileHash& row : kHostileHashes)
        expected.insert(std::string(row.name) + " clip.#");
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(m_sizeFolder)) {
        found.insert(entry.path().filename().string());
        if (entry.is_directory()) {
            EXPECT_TRUE(fs::is_empty(entry.path())) << entry.path();
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Snapshot(m_thumbs).size(), expected.size() + 1);  // the size folder and what it holds
    std::vector<std::string> logged = log.Texts(LOG_WARNING);
    std::sort(logged.begin(), logged.end());
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(logged, warnings);
    EXPECT_EQ(Sql(m_library, "SELECT hash FROM movie WHERE movie_id = 100;"),
              Outside("/../../../../../../../../../..@/x/gone") + "\n");

    // Asked again, the file that cannot be read is not reported again.
    m_doc->RequestThumbnails(false);
    RunWorker();
    EXPECT_TRUE(m_doc->StopWorker());  // before the log's sink goes
    EXPECT_EQ(log.Texts(LOG_WARNING).size(), warnings.size());
}

// Shown, renamed, removed or re-read before the worker came to them: no sheet
// path is built from their hashes.
TEST_F(HostileRowsTest, NoSheetIsShownRenamedOrDeletedThroughABadHash)
{
    // Pictures where a path through the hostile hash would lead.
    m_tmp.write("outside/x/pwned.jpg", "someone's picture");
    m_before = Snapshot(m_outside);
    OpenLibrary();
    for (const auto& [id, picture] : m_hostile)
        EXPECT_THAT(MovieObject(id), HasSubstr("'thum':'',")) << picture;
    for (const auto& [id, picture] : m_good) {
        EXPECT_THAT(MovieObject(id), HasSubstr("'thum':'" + PathToFileUrl(Sheet(picture, HashByPython(picture))) +
                                               "'"));
    }
    // The first three rows climb to the picture outside, climb and go absolute.
    m_doc->RemoveMovie(1, true);
    EXPECT_EQ(Sql(m_library, "SELECT count(*) FROM movie WHERE movie_id = 1;"), "0\n");
    ASSERT_TRUE(m_doc->RenameMovie(2, "改名 clip", "png", true));
    EXPECT_TRUE(fs::exists(m_media + "/改名 clip.png"));
    ASSERT_TRUE(m_doc->RefreshMediaInfo(3));
    EXPECT_EQ(Hash(3), HashByPython(m_hostile[3]) + "\n");

    // New names that are no names are refused; the file and the row stay.
    const std::pair<const char*, const char*> names[] = {{"..", ""}, {".", ""}, {"a/b", "png"}, {"x", "a/b"}, {"", ""}};
    const std::string row4 = Sql(m_library, "SELECT movie_path FROM movie WHERE movie_id = 4;");
    for (const auto& [name, extension] : names) {
        EXPECT_FALSE(m_doc->RenameMovie(4, name, extension, true)) << name << "." << extension;
        EXPECT_EQ(Sql(m_library, "SELECT movie_path FROM movie WHERE movie_id = 4;"), row4);
    }
    EXPECT_TRUE(fs::exists(m_hostile[4]));
    // A good row renames its sheet with it.
    const auto& [goodId, goodPicture] = *m_good.begin();
    const std::string hash = HashByPython(goodPicture);
    WriteFileForTest(Sheet(goodPicture, hash), "sheet");
    ASSERT_TRUE(m_doc->RenameMovie(goodId, "新しい 名前", "png", true));
    EXPECT_EQ(ReadFileForTest(m_sizeFolder + "/新しい 名前.#" + hash + ".jpg"), "sheet");
}

// The bookmark check drops the rows that name no picture inside the bookmark
// folder; the pictures of the others stay, and so do their rows.
TEST_F(HostileRowsTest, BookmarkRowsNameNothingOutsideTheirFolder)
{
    std::string sql = "BEGIN;";
    int id = 1;
    for (const std::string& name : kHostileBookmarks) {
        sql += "INSERT INTO bookmark (movie_id, movie_name, movie_path, last_date, file_date, regist_date) VALUES (" +
               std::to_string(id++) + ", 'b', " + Quote(Outside(name)) + ", " + kDates + ");";
    }
    const std::vector<std::string> good = {"good pic.jpg", "サブ/ブックマーク 1.jpg"};
    for (const std::string& name : good) {
        sql += "INSERT INTO bookmark (movie_id, movie_name, movie_path, last_date, file_date, regist_date) VALUES (" +
               std::to_string(id++) + ", " + Quote(PathParts::FromPath(name).name) + ", " + Quote(name) + ", " +
               kDates + ");";
    }
    const std::string folder = AppDir() + "bookmark/lib";
    fs::create_directories(folder + "/サブ");
    for (const std::string& name : good)
        WriteFileForTest(folder + "/" + name, "jpg");
    OpenLibrary(sql + "COMMIT;");
    for (const std::string& name : kHostileBookmarks)
        EXPECT_EQ(m_doc->MakeBookmarkPath(Outside(name)), "") << name;
    EXPECT_EQ(m_doc->MakeBookmarkPath(good[1]), folder + "/" + good[1]);
    RunWorker();
    EXPECT_EQ(Sql(m_library, "SELECT group_concat(movie_path, '|') FROM bookmark ORDER BY movie_id;"),
              good[0] + "|" + good[1] + "\n");
    for (const std::string& name : good)
        EXPECT_EQ(ReadFileForTest(folder + "/" + name), "jpg");
}

// A file name taken from a row that is no name is neither copied nor moved; a
// good one is, into the folder asked for.
TEST_F(HostileRowsTest, CopiesAndMovesTakeOnlyFileNamesIntoTheirFolder)
{
    fs::create_directories(m_media + "/sub");
    const std::string target = m_tmp.file("lib/copies");
    fs::create_directories(target);
    OpenLibrary(Movie(100, m_media + "/sub/..", "0badf00d") + Movie(101, m_media + "/sub/.", "0badf00d"));
    const auto& [goodId, goodPicture] = *m_good.rbegin();
    LogCapture log;
    m_doc->QueueCopyMove(100, target, false);
    m_doc->QueueCopyMove(101, target, true);
    m_doc->QueueCopyMove(goodId, target, false);
    RunWorker();
    EXPECT_TRUE(m_doc->StopWorker());  // before the log's sink goes
    const std::string name = PathParts::FromPath(goodPicture).GetFileName();
    EXPECT_TRUE(SameBytes(target + "/" + name, goodPicture));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(target))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{name});
    const std::string refused100 = "コピー元のファイルを開けません。" + m_media + "/sub/..";
    const std::string refused101 = "コピー元のファイルを開けません。" + m_media + "/sub/.";
    EXPECT_EQ(log.Texts(LOG_ERROR), (std::vector<std::string>{refused100, refused101}));
    EXPECT_EQ(Sql(m_library, "SELECT movie_path FROM movie WHERE movie_id >= 100 ORDER BY movie_id;"),
              m_media + "/sub/..\n" + m_media + "/sub/.\n");
    EXPECT_TRUE(fs::is_directory(m_media + "/sub"));
}

// The file name and folder fields of a CSV file are never read back: the import
// changes text fields and tags only.
TEST_F(HostileRowsTest, CsvImportChangesNoPathAndNoHash)
{
    OpenLibrary();
    const std::string before = Sql(m_library, "SELECT movie_id, movie_path, hash FROM movie ORDER BY movie_id;");
    const std::string csv = m_tmp.write("lib/import.csv",
                                        "\"ID\",\"ファイル名\",\"フォルダ\",\"コメント１\",\"タイトル\"\r\n"
                                        "\"1\",\"../../pwned.jpg\",\"" + m_outside + "\",\"../../x\",\"/etc/passwd\",\"a/b\"\r\n"
                                        "\"10\",\"a movie.png\",\"/\",\"コメント\",\"題名 です\"\r\n");
    ScriptedFileChooser chooser;
    ScriptedDocDialogs dialogs;
    chooser.answers = {csv};
    m_prompt.Expect("すべての情報をインポートしました", IDOK);
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_IMPORT_CSV));
    EXPECT_EQ(Sql(m_library, "SELECT movie_id, movie_path, hash FROM movie ORDER BY movie_id;"), before);
    EXPECT_EQ(Sql(m_library, "SELECT comment1, title, tag FROM movie WHERE movie_id IN (1, 10) ORDER BY movie_id;"),
              "../../x|/etc/passwd|\r\na/b\r\n\nコメント|題名 です|\n");
}

// Names from rows, pages, users and lookups: only one name inside its folder
// passes, and what is made of outside text always is one.
struct NameCase {
    std::string text;
    bool isName;
    bool isBelow;  // a path below a folder
};

class NamesFromOutside : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamesFromOutside, AreOneNameInsideTheirFolderOrNothing)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(IsPathComponent(c.text), c.isName);
    EXPECT_EQ(!MakeThumbnailFileName(c.text, "0badf00d").empty(), c.text.find('/') == std::string::npos &&
                                                                     c.text.find('\0') == std::string::npos);
    EXPECT_TRUE(MakeThumbnailFileName("clip", c.text).empty() || IsSheetKey(c.text));
    EXPECT_TRUE(IsPathComponent(MakeDownloadFileName(c.text))) << MakeDownloadFileName(c.text);
    EXPECT_EQ(IsPathBelowFolder(c.text), c.isBelow);
    EXPECT_EQ(CQuazelDoc::MakeBookmarkPath("/b", c.text).empty(), !c.isBelow);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NamesFromOutside,
    ::testing::Values(NameCase{"..", false, false}, NameCase{".", false, false}, NameCase{"", false, false},
                      NameCase{"../x", false, false}, NameCase{"/tmp/x", false, false}, NameCase{"a/b", false, true},
                      NameCase{"a/", false, false}, NameCase{"a//b", false, false}, NameCase{"a/./b", false, false},
                      NameCase{"a/../b", false, false}, NameCase{std::string("a\0b", 3), false, false},
                      NameCase{"a b.mp4", true, true}, NameCase{"動画 です.mp4", true, true},
                      NameCase{"サブ/動画 です.jpg", false, true}, NameCase{"...", true, true},
                      NameCase{"..x", true, true}, NameCase{"a\\b", true, true}, NameCase{"0badf00d", true, true},
                      NameCase{"DEADBEEF", true, true}));

}  // namespace

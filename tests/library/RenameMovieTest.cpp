// Renaming a movie with its file, row and sheets, and deleting the open library
// with its folders, on real files read back with the sqlite3 program.
#include "library/document/QuazelDoc.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"
#include "shared/TextConvert.h"

#include "tests/library/LibraryFixture.h"
#include "tests/library/ScriptedDocDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a document's RenameMovie and its delete-library command on real files in a temporary
// folder, then checks disk, database and app state. The rename half is one test body driven by a
// table: SetUp builds a library with one movie row, two files and a sheet per size, and the body
// compares all of them after each case. The delete half opens a library through the document,
// scripts the dialog's answer and the expected prompt, and then looks at the folders, the trash,
// the watcher and the posted close message.
const std::vector<std::string> kSizes = {"160x120x4x3", "80x60x2x2"};

struct RenameCase {
    // Becomes the end of the generated test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    int movieId;
    std::string newName;
    std::string extension;
    // True has RenameMovie move the file itself; false stands for a file already renamed on disk.
    bool move;
    std::string before;       // sql run first (a trigger that fails the UPDATE)
    bool result;
    std::string row;          // "path|name" afterwards; "@" is the folder v
    std::vector<std::string> files;  // files in v afterwards, sorted
    std::string sheetName;    // the sheets' title afterwards
};

class RenameMovieTable : public LibraryFixture, public ::testing::WithParamInterface<RenameCase> {
protected:
    void SetUp() override
    {
        m_db = m_tmp.file("lib.qz");
        MakeLibrary(m_db);
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
        m_v = m_tmp.file("v");
        m_doc->m_strThumbFolder = m_tmp.file("thum");
        // Each sheet's content names its size, so a sheet that landed in the other size's folder
        // fails the comparison.
        for (const std::string& size : kSizes)
            m_tmp.write("thum/" + size + "/a.#0000a1a1.jpg", "sheet " + size);
        m_tmp.write("v/a.avi", "movie a");
        // This file has no row; it is the occupied name that ExistingTarget runs into, and its
        // content shows whether it was overwritten.
        m_tmp.write("v/b.avi", "movie b");
        // The hash is the one in the sheets' file names.
        Sql(m_db, "INSERT INTO movie (movie_id, movie_name, movie_path, hash, last_date, file_date, regist_date) "
                  "VALUES (1, 'a', '" + EscapeSqlQuotes(m_v + "/a.avi") + "', '0000a1a1', '2000', '2000', '2000');");
    }
    // Lists v as name=content, such as "c.mkv=movie a". Sorting is needed because a directory
    // iterator promises no order; comparing the whole list also catches leftover files.
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_v))
            names.push_back(entry.path().filename().string() + "=" + ReadFileForTest(entry.path().string()));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_db;
    std::string m_v;
};

TEST_P(RenameMovieTable, RenamesFileRowAndSheetsOrNothing)
{
    const RenameCase& c = GetParam();
    if (!c.before.empty())
        Sql(m_db, c.before);
    // In the watcher case the file already bears its new name when RenameMovie is called, so the
    // test moves a.avi to d.avi first. The watcher case that must fail skips this, which is why
    // its expected files are the starting ones.
    if (!c.move && c.result)
        fs::rename(m_v + "/a.avi", m_v + "/" + c.newName + "." + c.extension);
    EXPECT_EQ(m_doc->RenameMovie(c.movieId, c.newName, c.extension, c.move), c.result);
    std::string row = c.row;
    // Each pass replaces one "@", so the loop ends only as long as the temporary folder's path
    // contains no "@" itself.
    for (std::size_t at; (at = row.find('@')) != std::string::npos;)
        row.replace(at, 1, m_v);
    EXPECT_EQ(Sql(m_db, "select movie_path, movie_name from movie;"), row + "\n");
    EXPECT_EQ(Files(), c.files);
    for (const std::string& size : kSizes) {
        const std::string folder = m_tmp.file("thum/" + size);
        EXPECT_EQ(ReadFileForTest(folder + "/" + c.sheetName + ".#0000a1a1.jpg"), "sheet " + size) << size;
        // With the title "a" the old sheet name is the expected one. CaseOnly does get here, so it
        // needs a file system that tells "A" from "a".
        if (c.sheetName != "a") {
            EXPECT_FALSE(fs::exists(folder + "/a.#0000a1a1.jpg")) << size;
        }
    }
}

// RAISE(ABORT) turns every UPDATE of movie into an error and leaves the row as it was, while
// reading still works.
const char* kFailingUpdate =
    "CREATE TRIGGER no_rename BEFORE UPDATE ON movie BEGIN SELECT RAISE(ABORT, 'refused'); END;";

// Every case with a false result expects exactly the starting state: row, files and sheets.
// CaseOnly is the odd one among the successes: the path and the sheets take the capital "A", while
// the stored name stays "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameMovieTable,
    ::testing::Values(
        RenameCase{"Plain", 1, "c", "mkv", true, "", true, "@/c.mkv|c", {"b.avi=movie b", "c.mkv=movie a"}, "c"},
        RenameCase{"CaseOnly", 1, "A", "avi", true, "", true, "@/A.avi|a", {"A.avi=movie a", "b.avi=movie b"}, "A"},
        RenameCase{"Japanese", 1, "日本 x", "avi", true, "", true, "@/日本 x.avi|日本 x",
                   {"b.avi=movie b", "日本 x.avi=movie a"}, "日本 x"},
        RenameCase{"QuestionMark", 1, "a?b", "avi", true, "", false, "@/a.avi|a", {"a.avi=movie a", "b.avi=movie b"},
                   "a"},
        RenameCase{"SlashInExtension", 1, "c", "a/vi", true, "", false, "@/a.avi|a",
                   {"a.avi=movie a", "b.avi=movie b"}, "a"},
        RenameCase{"ExistingTarget", 1, "b", "avi", true, "", false, "@/a.avi|a", {"a.avi=movie a", "b.avi=movie b"},
                   "a"},
        RenameCase{"NoSuchMovie", 9, "c", "avi", true, "", false, "@/a.avi|a", {"a.avi=movie a", "b.avi=movie b"},
                   "a"},
        RenameCase{"IdZero", 0, "c", "avi", true, "", false, "@/a.avi|a", {"a.avi=movie a", "b.avi=movie b"}, "a"},
        RenameCase{"FailingUpdateMovesTheFileBack", 1, "c", "avi", true, kFailingUpdate, false, "@/a.avi|a",
                   {"a.avi=movie a", "b.avi=movie b"}, "a"},
        RenameCase{"WatcherRename", 1, "d", "avi", false, "", true, "@/d.avi|d", {"b.avi=movie b", "d.avi=movie a"},
                   "d"},
        RenameCase{"WatcherRenameWithFailingUpdate", 1, "d", "avi", false, kFailingUpdate, false, "@/a.avi|a",
                   {"a.avi=movie a", "b.avi=movie b"}, "a"}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// ---- Deleting the library ----

class DeleteLibraryTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        m_data = m_tmp.file("xdg");
        fs::create_directories(m_data);
        // Copied into a string because setenv may invalidate the pointer from getenv. Unset and
        // empty are both kept as "", and TearDown unsets the variable for both.
        m_oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        MakeDoc();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_library));
        // Read once the library is open and kept as copies, so the tests can still find the
        // folders after the document is closed.
        m_thumbs = m_doc->m_strThumbFolder;
        m_downloads = m_doc->m_strDownloadFolder;
        fs::create_directories(m_thumbs + "/160x120x4x3");
        m_tmp.write("outside/keep.txt", "keep");
        std::ofstream(m_thumbs + "/160x120x4x3/a.#h.jpg") << "sheet";
        // Opening the library must already have made the downloads folder: it is not created here,
        // and without it the link below would throw.
        std::ofstream(m_downloads + "/clip.mp4") << "clip";
        // A link leading out of the folder: deleting must remove the link and not follow it, which
        // keep.txt proves.
        fs::create_directory_symlink(m_tmp.file("outside"), m_downloads + "/link");
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // temporary folder.
    void TearDown() override
    {
        if (m_oldData.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
    }
    int Closes() const
    {
        return static_cast<int>(std::count(m_host.calls.begin(), m_host.calls.end(),
                                           "PostToMainWindow " + std::to_string(WM_CLOSE)));
    }

    std::string m_data;
    std::string m_oldData;
    std::string m_library;
    std::string m_thumbs;
    std::string m_downloads;
    // With libraryDelete left unset the dialog counts as cancelled; runs records each dialog
    // shown.
    ScriptedDocDialogs m_dialogs;
};

TEST_F(DeleteLibraryTest, AllThreeTickedDeletesTheFoldersAtOnceAndAsksForTheFileAtExit)
{
    // The ticks are, in order: thumbnails, downloads, and deleting at once instead of using the
    // trash.
    m_dialogs.libraryDelete = LibraryDeleteChoice{true, true, true};
    m_prompt.Expect("管理ファイルを削除しました。\nQuazelは終了されます。", IDOK);
    EXPECT_TRUE(m_doc->OnCmdMsg(32843));
    EXPECT_EQ(m_dialogs.runs, std::vector<std::string>{"LibraryDelete 100"});
    EXPECT_FALSE(fs::exists(m_thumbs));
    EXPECT_FALSE(fs::exists(m_downloads));
    EXPECT_FALSE(fs::exists(m_data + "/Trash"));
    EXPECT_EQ(ReadFileForTest(m_tmp.file("outside/keep.txt")), "keep");
    EXPECT_FALSE(m_doc->m_dirWatcher->IsWatching(m_downloads));
    // The window closes after the command, through the queue.
    EXPECT_EQ(Closes(), 1);
    EXPECT_TRUE(m_host.delivered.empty());
    DeliverPosted();
    EXPECT_EQ(m_host.delivered, std::vector<unsigned>{WM_CLOSE});
    // The shell removes the file at exit, once the database is closed.
    EXPECT_TRUE(fs::exists(m_library));
    EXPECT_EQ(m_app->m_strDeleteFile, m_library);
    // The mode is 2 with the third box ticked, 1 without it, and 0 as long as nothing is to be
    // deleted.
    EXPECT_EQ(m_app->m_nDeleteMode, 2);
}

TEST_F(DeleteLibraryTest, WithoutTheThirdTheFoldersGoToTheTrash)
{
    m_dialogs.libraryDelete = LibraryDeleteChoice{true, true, false};
    m_prompt.Expect("管理ファイルを削除しました。\nQuazelは終了されます。", IDOK);
    m_doc->OnDeleteManagementFile();
    EXPECT_FALSE(fs::exists(m_thumbs));
    EXPECT_FALSE(fs::exists(m_downloads));
    // Both folders bear the library's name: the trash names the second apart.
    std::vector<std::string> trashed;
    // The iterator does not descend into linked folders, so keep.txt is not listed. Only file
    // names are collected, whatever name the trash gave the second folder.
    for (const auto& entry : fs::recursive_directory_iterator(m_data + "/Trash/files"))
        if (entry.is_regular_file())
            trashed.push_back(entry.path().filename().string());
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (std::vector<std::string>{"a.#h.jpg", "clip.mp4"}));
    EXPECT_EQ(ReadFileForTest(m_tmp.file("outside/keep.txt")), "keep");
    EXPECT_EQ(m_app->m_nDeleteMode, 1);
    EXPECT_EQ(m_app->m_strDeleteFile, m_library);
}

TEST_F(DeleteLibraryTest, OnlyTheThumbnailsLeaveTheDownloadsWatched)
{
    m_dialogs.libraryDelete = LibraryDeleteChoice{true, false, true};
    m_prompt.Expect("管理ファイルを削除しました。\nQuazelは終了されます。", IDOK);
    m_doc->OnDeleteManagementFile();
    EXPECT_FALSE(fs::exists(m_thumbs));
    EXPECT_TRUE(fs::exists(m_downloads + "/clip.mp4"));
    EXPECT_TRUE(m_doc->m_dirWatcher->IsWatching(m_downloads));
}

TEST_F(DeleteLibraryTest, WithoutAnOpenLibraryTheCommandIsDisabledAndDoesNothing)
{
    // Starts false so that the first check proves the handler sets it; the same variable must then
    // be set back to false.
    bool enabled = false;
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32843, enabled));
    EXPECT_TRUE(enabled);
    m_doc->OnCloseDocument();
    // All ticked, so the folders would be gone if the command reached the dialog in spite of the
    // closed library.
    m_dialogs.libraryDelete = LibraryDeleteChoice{true, true, true};
    EXPECT_TRUE(m_doc->OnUpdateCmdUI(32843, enabled));
    EXPECT_FALSE(enabled);
    m_doc->OnDeleteManagementFile();
    EXPECT_TRUE(m_dialogs.runs.empty());
    EXPECT_TRUE(fs::exists(m_thumbs + "/160x120x4x3/a.#h.jpg"));
    EXPECT_EQ(m_app->m_nDeleteMode, 0);
    EXPECT_EQ(Closes(), 0);
}

TEST_F(DeleteLibraryTest, CancelChangesNothing)
{
    m_doc->OnDeleteManagementFile();
    EXPECT_EQ(m_dialogs.runs, std::vector<std::string>{"LibraryDelete 100"});
    EXPECT_TRUE(fs::exists(m_thumbs + "/160x120x4x3/a.#h.jpg"));
    EXPECT_TRUE(fs::exists(m_downloads + "/clip.mp4"));
    EXPECT_EQ(m_app->m_nDeleteMode, 0);
    EXPECT_EQ(Closes(), 0);
    EXPECT_EQ(m_app->m_strDeleteFile, "");
}

} // namespace

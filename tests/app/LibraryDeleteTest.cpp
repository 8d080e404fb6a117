// "管理ファイルを削除" run from the started program: the choices the dialog starts
// with, the thumbnail folder going to the trash under a private data folder, the
// window closing and the library following at exit, Cancel, and a thumbnail
// setting that names the home folder.
#include "app/librarydialogs/DlgDBDelete.h"
#include "tests/app/AppDialogsInstalled.h"
#include "tests/app/ShellFixture.h"
#include "tests/library/ConsentQuestion.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr unsigned kCmdDeleteLibrary = 32843;
constexpr const char* kDeleted = "管理ファイルを削除しました。\nQuazelは終了されます。";

class LibraryDeleteTest : public ShellFixture {
protected:
    LibraryDeleteTest() : m_library(m_tmp.file("lib.qz")) { MakeLibrary(m_library); }

    void StartProgram()
    {
        ASSERT_TRUE(Start(m_library));
        m_thumbs = Doc().m_strThumbFolder;
        fs::create_directories(m_thumbs + "/160x120x4x3");
        std::ofstream(m_thumbs + "/160x120x4x3/a.#h.jpg") << "sheet";
    }
    void DeleteLibrary(std::function<void(CDlgDBDelete&)> act)
    {
        WhenShown<CDlgDBDelete>(std::move(act));
        ASSERT_TRUE(Frame().OnCmdMsg(kCmdDeleteLibrary));
    }
    std::string Trash() const { return m_tmp.file("home/data/Trash/files"); }

    AppDialogsInstalled m_dialogs;
    std::string m_library;
    std::string m_thumbs;
};

TEST_F(LibraryDeleteTest, OkTrashesTheThumbnailsClosesTheWindowAndTheLibraryFollowsAtExit)
{
    StartProgram();
    bool closed = false;
    QObject::connect(&Frame(), &QObject::destroyed, [&closed] { closed = true; });
    m_prompt.Expect(kDeleted, IDOK);
    DeleteLibrary([](CDlgDBDelete& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Quazel");
        EXPECT_TRUE(dialog.ThumbsBox()->isChecked());
        EXPECT_FALSE(dialog.DownloadsBox()->isChecked());
        EXPECT_FALSE(dialog.PermanentBox()->isChecked());
        EXPECT_EQ(dialog.ThumbsBox()->text(), "サムネイルファイルもすべて削除する(&T)");
        EXPECT_EQ(dialog.DownloadsBox()->text(), "ダウンロードしたファイルもすべて削除する(&T)");
        EXPECT_EQ(dialog.PermanentBox()->text(), "ゴミ箱に移動しないで完全に削除する(&T)");
        dialog.accept();
    });
    EXPECT_FALSE(fs::exists(m_thumbs));
    const std::string trashed = Trash() + "/" + fs::path(m_thumbs).filename().string();
    EXPECT_EQ(ReadFileForTest(trashed + "/160x120x4x3/a.#h.jpg"), "sheet");
    EXPECT_TRUE(fs::exists(Doc().m_strDownloadFolder));

    // The window closes through the queue; the library goes once the program ends.
    EXPECT_FALSE(Doc().GetPathName().empty());
    DeliverPosted();
    EXPECT_TRUE(Doc().GetPathName().empty());
    EXPECT_TRUE(fs::exists(m_library));
    m_shell->DestroyFrame();
    EXPECT_TRUE(closed);
    m_shell->ExitInstance();
    EXPECT_FALSE(fs::exists(m_library));
    EXPECT_TRUE(fs::is_regular_file(Trash() + "/lib.qz"));
}

TEST_F(LibraryDeleteTest, CancelDeletesNothing)
{
    StartProgram();
    DeleteLibrary([](CDlgDBDelete& dialog) {
        dialog.DownloadsBox()->setChecked(true);
        dialog.PermanentBox()->setChecked(true);
        dialog.reject();
    });
    EXPECT_EQ(ReadFileForTest(m_thumbs + "/160x120x4x3/a.#h.jpg"), "sheet");
    EXPECT_TRUE(fs::exists(Doc().m_strDownloadFolder));
    EXPECT_FALSE(fs::exists(Trash()));
    DeliverPosted();
    EXPECT_FALSE(Doc().GetPathName().empty());
    EXPECT_EQ(m_app->m_nDeleteMode, 0);
}

TEST_F(LibraryDeleteTest, AThumbnailFolderThatIsTheHomeFolderStaysWhole)
{
    const std::string home = m_tmp.file("home");
    std::ofstream(home + "/notes.txt") << "mine";
    Sql(m_library, "insert or replace into system values ('thum', '" + home + "')");
    // The user agrees to the folder at the open; it is still never deleted.
    m_prompt.Expect(ConsentQuestion({"フォルダ: " + home}), IDYES);
    ASSERT_TRUE(Start(m_library));
    ASSERT_EQ(Doc().m_strThumbFolder, home);
    m_prompt.Expect("次のフォルダは削除できないため、削除せずに残しました。\n" + home, IDOK).Expect(kDeleted, IDOK);
    DeleteLibrary([](CDlgDBDelete& dialog) {
        dialog.PermanentBox()->setChecked(true);
        dialog.accept();
    });
    EXPECT_EQ(ReadFileForTest(home + "/notes.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(home + "/data"));
    // The rest goes on: the library is still marked to go at exit.
    EXPECT_EQ(m_app->m_nDeleteMode, 2);
    EXPECT_EQ(m_app->m_strDeleteFile, m_library);
}

}  // namespace

// "監視フォルダ編集" run from the started program over a library whose watch rows
// were written with the sqlite3 program: the ticks shown, what OK writes (read back
// with sqlite3), that Cancel and a failed write change nothing, and older files
// with NULL columns.
#include "app/librarydialogs/DlgWatchEdit.h"
#include "app/controls/XListCtrl.h"
#include "library/document/LibraryTrust.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "platform/IniProfile.h"
#include "tests/app/AppDialogsInstalled.h"
#include "tests/app/ShellFixture.h"
#include "tests/library/ConsentQuestion.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

constexpr unsigned kCmdEditWatchFolders = 32812;

// The folders of kWatchRows in their order.
const std::vector<std::string> kRowFolders = {"/m/a", "/m/b", "/m/it's"};

constexpr const char* kWatchRows =
    "insert into watch (dir, auto, watch, sub) values ('/m/a', 1, 1, 1);"
    "insert into watch (dir, auto, watch, sub) values ('/m/it''s', 0, 1, 0);"
    "insert into watch (dir, auto, watch, sub) values ('/m/b', 1, 0, 1);";

class WatchEditTest : public ShellFixture {
protected:
    WatchEditTest() : m_library(m_tmp.file("lib.qz")) { MakeLibrary(m_library); }

    // Rows the test wrote outside the program name folders outside the library's:
    // the user agrees to them at the open.
    void StartProgram(const std::vector<std::string>& outside = {})
    {
        std::vector<std::string> lines;
        for (const std::string& folder : outside)
            lines.push_back("監視フォルダ: " + folder);
        if (!lines.empty())
            m_prompt.Expect(ConsentQuestion(lines), IDYES);
        ASSERT_TRUE(Start(m_library));
    }
    // The watch rows the test wrote (the program watches its download and bookmark
    // folders too), and the library's whole content, as sqlite3 prints them.
    std::string Rows() const
    {
        return Sql(m_library, "select dir, auto, watch, sub from watch where dir like '/m/%' order by dir");
    }
    std::string Dump() const { return Sql(m_library, ".dump"); }
    // Runs the command as the menu does and hands the dialog to `act`.
    void EditWatchFolders(std::function<void(CDlgWatchEdit&)> act)
    {
        WhenShown<CDlgWatchEdit>(std::move(act));
        ASSERT_TRUE(Frame().OnCmdMsg(kCmdEditWatchFolders));
    }
    void Click(CXListCtrl& list, int row, int column)
    {
        const QRect cell = list.visualRect(list.model()->index(row, column));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }
    static int RowOf(const CXListCtrl& list, const std::string& dir)
    {
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.GetItemText(row, 2) == dir)
                return row;
        }
        ADD_FAILURE() << dir;
        return -1;
    }
    // Selects the rows of the folders (and no other) as a user's clicks would.
    void Select(CXListCtrl& list, const std::vector<std::string>& dirs)
    {
        list.clearSelection();
        for (const std::string& dir : dirs)
            list.selectionModel()->select(list.model()->index(RowOf(list, dir), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    AppDialogsInstalled m_dialogs;
    std::string m_library;
};

TEST_F(WatchEditTest, TheTicksMatchTheRowsAndOkWritesTheChangesAndDeletions)
{
    Sql(m_library, kWatchRows);
    StartProgram(kRowFolders);
    bool enabled = false;
    ASSERT_TRUE(Frame().OnUpdateCmdUI(kCmdEditWatchFolders, enabled));
    EXPECT_TRUE(enabled);
    EditWatchFolders([this](CDlgWatchEdit& dialog) {
        CXListCtrl& list = *dialog.List();
        EXPECT_EQ(dialog.windowTitle(), "監視フォルダ編集");
        ASSERT_EQ(list.columnCount(), 3);
        EXPECT_EQ(list.horizontalHeaderItem(0)->text(), "起動時チェック");
        EXPECT_EQ(list.horizontalHeaderItem(1)->text(), "起動中監視");
        EXPECT_EQ(list.horizontalHeaderItem(2)->text(), "フォルダ(チェックでサブフォルダも対象)");
        EXPECT_EQ(list.columnWidth(0), 80);
        EXPECT_EQ(list.columnWidth(1), 75);
        EXPECT_EQ(list.columnWidth(2), 800);
        // Those of the test, and the download and bookmark folders of the library.
        ASSERT_EQ(list.rowCount(), 5);
        struct Expected {
            const char* dir;
            int ticks[3];
        };
        for (const Expected& e : {Expected{"/m/a", {1, 1, 1}}, Expected{"/m/it's", {0, 1, 0}},
                                  Expected{"/m/b", {1, 0, 1}}}) {
            const int row = RowOf(list, e.dir);
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(list.GetCheckbox(row, column), e.ticks[column]) << e.dir << " " << column;
        }

        Click(list, RowOf(list, "/m/a"), 2);
        EXPECT_EQ(list.GetCheckbox(RowOf(list, "/m/a"), 2), 0);
        Select(list, {"/m/it's", "/m/b"});
        dialog.DeleteButton()->click();
        ASSERT_EQ(list.rowCount(), 3);
        EXPECT_EQ(list.GetItemText(0, 2), "/m/a");
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(Rows(), "/m/a|1|1|0\n");
    // The program wrote the watch list: the rows as they are now are trusted.
    DatabaseLockGuard lock(theApp().m_dbLock);
    EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileString("Trusted", m_library, ""),
              CLibraryTrust::Digest(CLibraryTrust::ReadRows(theApp().m_db)));
}

TEST_F(WatchEditTest, CancelAfterDeletingChangesNothing)
{
    Sql(m_library, kWatchRows);
    StartProgram(kRowFolders);
    const std::string before = Dump();
    EditWatchFolders([this](CDlgWatchEdit& dialog) {
        Select(*dialog.List(), {"/m/a", "/m/b"});
        dialog.DeleteButton()->click();
        Click(*dialog.List(), 0, 0);
        dialog.reject();
    });
    EXPECT_EQ(Dump(), before);
}

TEST_F(WatchEditTest, AnEmptyTableShowsAnEmptyListAndOkWritesNothing)
{
    StartProgram();
    // The rows the open added go; any write to the table would leave its trace.
    Sql(m_library, "delete from watch; create table writes (n integer);"
                   "create trigger w1 after update on watch begin insert into writes values (1); end;"
                   "create trigger w2 after delete on watch begin insert into writes values (2); end;");
    const std::string before = Dump();
    EditWatchFolders([](CDlgWatchEdit& dialog) {
        EXPECT_EQ(dialog.List()->rowCount(), 0);
        dialog.DeleteButton()->click();
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(Dump(), before);
}

TEST_F(WatchEditTest, AFailedWriteIsShownUndoneAndKeepsTheDialogAsLeft)
{
    Sql(m_library, kWatchRows);
    // The last row refuses its change: what ran before it must go too.
    Sql(m_library, "create trigger refuse before update on watch when old.dir = '/m/b' "
                   "begin select raise(abort, '変更できません'); end;");
    StartProgram(kRowFolders);
    const std::string before = Dump();
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: 変更できません", IDOK);
    EditWatchFolders([this, &before](CDlgWatchEdit& dialog) {
        CXListCtrl& list = *dialog.List();
        Click(list, RowOf(list, "/m/a"), 2);
        Select(list, {"/m/it's"});
        dialog.DeleteButton()->click();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(list.rowCount(), 4);
        EXPECT_EQ(list.GetCheckbox(RowOf(list, "/m/a"), 2), 0);
        dialog.reject();
    });
    // The consent at the open, then the failure.
    EXPECT_EQ(m_prompt.Asked().size(), 2u);
    EXPECT_EQ(Dump(), before);
}

TEST_F(WatchEditTest, NullColumnsOfOlderFilesShowUntickedAndMatchNothing)
{
    // An older table without the NOT NULL rules.
    Sql(m_library, "drop table watch; create table watch (dir text, auto integer, watch integer, sub integer);"
                   "insert into watch values ('/m/old', NULL, 1, NULL);"
                   "insert into watch values (NULL, 1, 1, 1);");
    StartProgram({"/m/old"});
    EditWatchFolders([this](CDlgWatchEdit& dialog) {
        CXListCtrl& list = *dialog.List();
        ASSERT_EQ(list.rowCount(), 4);
        const int old = RowOf(list, "/m/old");
        EXPECT_EQ(list.GetCheckbox(old, 0), 0);
        EXPECT_EQ(list.GetCheckbox(old, 1), 1);
        EXPECT_EQ(list.GetCheckbox(old, 2), 0);
        const int none = RowOf(list, "");
        EXPECT_EQ(list.GetCheckbox(none, 0), 1);
        Click(list, none, 0);
        Click(list, old, 0);
        dialog.accept();
    });
    EXPECT_EQ(Sql(m_library, "select ifnull(dir, '-'), auto, watch, ifnull(sub, '-') from watch "
                             "where dir is null or dir like '/m/%' order by rowid"),
              "/m/old|1|1|0\n-|1|1|1\n");
}

TEST_F(WatchEditTest, TheDialogKeepsItsPlaceAndSize)
{
    StartProgram();
    EditWatchFolders([](CDlgWatchEdit& dialog) {
        dialog.resize(700, 450);
        dialog.reject();
    });
    EXPECT_TRUE(std::regex_search(Ini(), std::regex("\\[WatchEditDialog\\]\nWindowPlacement=([A-P]{2})+\n"))) << Ini();
    EditWatchFolders([](CDlgWatchEdit& dialog) {
        EXPECT_EQ(dialog.size(), QSize(700, 450));
        dialog.reject();
    });
}

}  // namespace

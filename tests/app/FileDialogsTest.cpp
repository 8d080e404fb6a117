// The file-operation, CSV column and progress dialogs as the program's dialog
// service shows them, driven offscreen with QTest, with their settings read back
// by python3's configparser and the library's rows by sqlite3.
#include "app/shell/AppDialogService.h"
#include "app/librarydialogs/DlgProgress.h"
#include "library/document/CsvColumns.h"
#include "platform/CommandIds.h"

#include "tests/library/LibraryFixture.h"
#include "tests/library/ScriptedFileChooser.h"
#include "tests/support/ChildProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Once a modal dialog shows, hands it to `act`, which must close it. A dialog
// that never shows ends the wait after 20 s, failing the test.
void WhenModal(std::function<void(QDialog&)> act)
{
    // Arm this before the call that opens the dialog: that call blocks in the dialog's own event
    // loop, and only a timer already running can reach the dialog from there.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // The count is shared with the handler because this function returns before the first tick.
    // Counting past 4000 ticks of 5 ms is what makes the 20 s.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            // The timer stops before `act` runs, so events processed inside `act` cannot call it a
            // second time. Deletion is deferred because this handler belongs to the timer whose
            // signal is still being emitted.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        } else if (++*ticks > 4000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog showed";
        }
    });
    timer->start();
}

// The dialogs name each control by its decimal id, so 1003 is looked up as "1003", and the type
// has to match as well. A missing control fails the test with its id; EXPECT is used because
// ASSERT cannot return from a function that has a result.
template <class Widget>
Widget* Control(QDialog& dialog, int id)
{
    auto* widget = dialog.findChild<Widget*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Puts a real CAppDialogService in place of the current dialog service for the length of one test,
// so calls through DialogService::Current() and those made by the document open actual widgets.
class FileDialogsTest : public LibraryFixture {
protected:
    // Install hands back the service it replaces. m_dialogs is declared before m_previous, so it
    // is already constructed when its address is passed here.
    FileDialogsTest() : m_previous(DialogService::Install(&m_dialogs)) {}
    // The destructor body runs before the members are destroyed, so the earlier service is current
    // again by the time m_dialogs goes away.
    ~FileDialogsTest() override { DialogService::Install(m_previous); }

    // A key of Quazel.ini as python3's configparser reads it.
    std::string Ini(const std::string& section, const std::string& key) const
    {
        // Interpolation is off so that a percent sign in a value is read literally. A missing
        // section or key prints "(none)", which tells a setting never written from one written as
        // 0.
        const ChildResult r = RunChild({"/usr/bin/python3", "-c",
                                        "import configparser, sys\n"
                                        "c = configparser.ConfigParser(interpolation=None)\n"
                                        "c.read(sys.argv[1], encoding='utf-8')\n"
                                        "print(c.get(sys.argv[2], sys.argv[3], fallback='(none)'))\n",
                                        AppDir() + "Quazel.ini", section, key});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out.substr(0, r.out.find('\n'));
    }

    // A library whose movies 1 to 3 name files that are not there.
    void OpenLibrary()
    {
        // The database is opened before the document is made, and the document is then given its
        // name and path by hand, as OnOpenDocument is not called here.
        m_db = m_tmp.file("lib.qz");
        MakeLibrary(m_db, "INSERT INTO movie (movie_id, movie_path, kana, title, genre, last_date, file_date, "
                          "regist_date) VALUES "
                          "(1, '/nonexistent/a.mp4', 'a', 'T1', 'G1', '1', '1', '1'), "
                          "(2, '/nonexistent/b.mp4', 'b', 'T2', 'G2', '1', '1', '1'), "
                          "(3, '/nonexistent/c.mp4', 'c', 'T3', 'G3', '1', '1', '1');");
        ASSERT_TRUE(m_app->OpenDatabase(m_db));
        MakeDoc();
        m_doc->m_strLibraryName = "lib";
        m_doc->m_strLibraryPath = m_db;
    }

    CAppDialogService m_dialogs;
    // Not owned; kept only to be installed again at the end.
    DialogService* m_previous;
    std::string m_db;
};

TEST_F(FileDialogsTest, TheDeleteModeStartsAtTheTrashAtEveryOpening)
{
    // The first opening chooses the other radio button and ticks the thumbnails, which must come
    // back as mode 1 and true.
    WhenModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("ファイル削除"));
        EXPECT_TRUE(Control<QRadioButton>(d, 1045)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(d, 1003)->isChecked());
        EXPECT_FALSE(Control<QLabel>(d, 1048)->pixmap().isNull());
        Control<QRadioButton>(d, 1046)->click();
        Control<QCheckBox>(d, 1003)->click();
        d.accept();
    });
    DeleteSelectChoice choice;
    ASSERT_TRUE(DialogService::Current().RunDeleteSelect(choice));
    EXPECT_EQ(choice.deleteMode, 1);
    EXPECT_TRUE(choice.deleteThumbs);

    // The second opening shows how the two settings differ: the radio button is back at 1045
    // although 1046 was accepted before, while the thumbnail tick is remembered.
    WhenModal([](QDialog& d) {
        EXPECT_TRUE(Control<QRadioButton>(d, 1045)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(d, 1003)->isChecked());
        d.reject();
    });
    // A cancelled dialog returns false and leaves the caller's structure at its initial mode 0.
    DeleteSelectChoice cancelled;
    EXPECT_FALSE(DialogService::Current().RunDeleteSelect(cancelled));
    EXPECT_EQ(cancelled.deleteMode, 0);
}

TEST_F(FileDialogsTest, TheThreeThumbnailChoicesAreKeptApart)
{
    // All three dialogs use id 1003 for their thumbnail box, so one helper serves them. Accepting
    // true, false, true in turn would expose a shared setting: the later dialogs would overwrite
    // what the earlier ones saved.
    auto tickAndOk = [](bool tick) {
        return [tick](QDialog& d) {
            Control<QCheckBox>(d, 1003)->setChecked(tick);
            d.accept();
        };
    };
    WhenModal(tickAndOk(true));
    DeleteSelectChoice deleteChoice;
    ASSERT_TRUE(DialogService::Current().RunDeleteSelect(deleteChoice));
    WhenModal(tickAndOk(false));
    RemoveSelectChoice removeChoice;
    ASSERT_TRUE(DialogService::Current().RunRemoveSelect(removeChoice));
    EXPECT_FALSE(removeChoice.deleteThumbs);
    WhenModal(tickAndOk(true));
    // The choice goes in with false, so the true read afterwards can only come from the tick in
    // the dialog.
    FileDeleteChoice fileChoice{{"/x/a.mp4"}, {4}, false};
    ASSERT_TRUE(DialogService::Current().RunFileDelete(fileChoice));
    EXPECT_TRUE(fileChoice.deleteThumbs);
    // Cancel writes nothing.
    WhenModal([](QDialog& d) {
        Control<QCheckBox>(d, 1003)->setChecked(true);
        d.reject();
    });
    EXPECT_FALSE(DialogService::Current().RunRemoveSelect(removeChoice));

    EXPECT_EQ(Ini("DeleteDialog", "DeleteThum"), "1");
    // The 0 is from the accepted run; had the cancelled dialog saved its tick, this would read 1.
    EXPECT_EQ(Ini("RemoveDialog", "DeleteThum"), "0");
    EXPECT_EQ(Ini("FileDeleteDialog", "DeleteThum"), "1");
}

TEST_F(FileDialogsTest, UntickingOneOfThreeMissingFilesRemovesTheOtherTwo)
{
    OpenLibrary();
    WhenModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("一括登録削除"));
        QListWidget* list = Control<QListWidget>(d, 1008);
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(1)->text(), QString("/nonexistent/b.mp4"));
        // Index 1 is movie 2. It loses its tick and stays in the library, while movies 1 and 3 are
        // removed, so the query prints just "2".
        list->item(1)->setCheckState(Qt::Unchecked);
        d.accept();
    });
    m_doc->RemoveMissingFiles();
    EXPECT_EQ(Sql(m_db, "SELECT movie_id FROM movie;"), "2\n");

    // The button unticks every entry: nothing is removed.
    WhenModal([](QDialog& d) {
        // Movie 2 is the only one left from the first round, so its entry is now at index 0.
        Control<QPushButton>(d, 1006)->click();
        EXPECT_EQ(Control<QListWidget>(d, 1008)->item(0)->checkState(), Qt::Unchecked);
        d.accept();
    });
    m_doc->RemoveMissingFiles();
    EXPECT_EQ(Sql(m_db, "SELECT movie_id FROM movie;"), "2\n");
    // The resizable dialog kept its place.
    EXPECT_NE(Ini("FileDeleteDialog", "WindowPlacement"), "(none)");
}

TEST_F(FileDialogsTest, RenameRefusesTheNineCharactersAndKeepsTheDialogOpen)
{
    // Nine characters in two fields give 18 rounds, each with its own dialog. Field 1018 holds the
    // new name and 1019 the extension.
    for (const char c : std::string("*?<>:/|\"\\")) {
        for (const int field : {1018, 1019}) {
            SCOPED_TRACE(std::string(1, c) + " in " + std::to_string(field));
            bool stayedOpen = false;
            m_prompt.Expect("ファイル名に使用できない文字が含まれています", IDOK);
            WhenModal([&, c, field](QDialog& d) {
                Control<QLineEdit>(d, field)->setText(QString("a") + QChar(c) + "b");
                // A refused accept() shows the message and returns with the dialog still visible.
                // Visibility has to be read before reject(), which then closes the dialog so that
                // RunRename can return false.
                d.accept();
                stayedOpen = d.isVisible();
                d.reject();
            });
            // A fresh choice in each round, so the checks below show that the refused text never
            // reached the caller's structure.
            RenameChoice choice{"old", "new", "mp4"};
            EXPECT_FALSE(DialogService::Current().RunRename(choice));
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(choice.newName, "new");
            EXPECT_EQ(choice.extension, "mp4");
        }
    }
    WhenModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("名前変更"));
        EXPECT_EQ(Control<QLineEdit>(d, 1017)->text(), QString("old"));
        EXPECT_EQ(Control<QLineEdit>(d, 1018)->text(), QString("new"));
        EXPECT_EQ(Control<QLineEdit>(d, 1019)->text(), QString("mp4"));
        // The inner and the trailing space must both survive: the name is returned as typed,
        // without trimming.
        Control<QLineEdit>(d, 1018)->setText("a b ");
        d.accept();
    });
    RenameChoice choice{"old", "new", "mp4"};
    ASSERT_TRUE(DialogService::Current().RunRename(choice));
    EXPECT_EQ(choice.newName, "a b ");
    EXPECT_EQ(choice.extension, "mp4");
}

TEST_F(FileDialogsTest, TheCsvDialogKeepsItsColumnsAndTheExportFollowsThem)
{
    OpenLibrary();
    WhenModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("情報をCSVに書き出し"));
        // These four boxes are ticked and disabled, so the user cannot leave them out; the boxes
        // listed in g_csvColumns start unticked.
        for (const int fixed : {1017, 1019, 1018, 1003}) {
            EXPECT_TRUE(Control<QCheckBox>(d, fixed)->isChecked()) << fixed;
            EXPECT_FALSE(Control<QCheckBox>(d, fixed)->isEnabled()) << fixed;
        }
        for (const CsvColumn& row : g_csvColumns)
            EXPECT_FALSE(Control<QCheckBox>(d, row.controlId)->isChecked()) << row.label;
        // Genre is clicked before title, yet the export below writes title first: the order comes
        // from the column table and not from the order of clicks.
        Control<QCheckBox>(d, 1012)->click();  // ジャンル
        Control<QCheckBox>(d, 1007)->click();  // タイトル
        d.accept();
    });
    CsvExportChoice choice;
    ASSERT_TRUE(DialogService::Current().RunCsvExport(choice));
    // columns runs parallel to g_csvColumns, so the two clicks must turn up at indexes 4 and 9 and
    // nowhere else.
    for (std::size_t i = 0; i < kCsvColumnCount; ++i)
        EXPECT_EQ(choice.columns[i], i == 4 || i == 9) << g_csvColumns[i].label;
    EXPECT_EQ(Ini("CSVExportDialog", "ExportTitle"), "1");
    EXPECT_EQ(Ini("CSVExportDialog", "ExportGenre"), "1");
    // An unticked column is saved as 0 rather than left out, in which case this would read
    // "(none)".
    EXPECT_EQ(Ini("CSVExportDialog", "ExportKana"), "0");

    // The next export starts from those ticks and writes title before genre.
    WhenModal([](QDialog& d) {
        EXPECT_TRUE(Control<QCheckBox>(d, 1007)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(d, 1012)->isChecked());
        d.accept();
    });
    // The column dialog, the file path and the final message all need their answers set up
    // beforehand, because the export command runs to its end within the one OnCmdMsg call.
    ScriptedFileChooser chooser;
    const std::string csv = m_tmp.file("out.csv");
    chooser.answers = {csv};
    m_prompt.Expect("選択したすべての情報をファイルに書き出しました", IDOK);
    ASSERT_TRUE(m_doc->OnCmdMsg(ID_EXPORT_CSV));
    // Cuts the file after its first CR LF, adding 2 to keep the line end, so that the whole header
    // row is compared.
    EXPECT_EQ(ReadFileForTest(csv).substr(0, ReadFileForTest(csv).find("\r\n") + 2),
              "\"ID\",\"ファイル名\",\"フォルダ\",\"タイトル\",\"ジャンル\"\r\n");
    // The stored path is split over two columns: /nonexistent/a.mp4 gives the name "a.mp4" and the
    // folder "/nonexistent".
    EXPECT_NE(ReadFileForTest(csv).find("\"1\",\"a.mp4\",\"/nonexistent\",\"T1\",\"G1\"\r\n"), std::string::npos);
}

TEST_F(FileDialogsTest, AddingAWatchedFolderAsksWithAllThreeTicked)
{
    OpenLibrary();
    const std::string folder = m_tmp.file("videos");
    std::filesystem::create_directories(folder);
    WhenModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString("ファイル登録"));
        for (const int id : {1003, 1004, 1005})
            EXPECT_TRUE(Control<QCheckBox>(d, id)->isChecked()) << id;
        d.accept();
    });
    m_doc->AddWatchFolder(folder, false);
    // The row holds the folder followed by a 1 for each of the three ticks.
    EXPECT_EQ(Sql(m_db, "SELECT * FROM watch;"), folder + "|1|1|1\n");

    // Cancel adds nothing.
    const std::string other = m_tmp.file("other");
    std::filesystem::create_directories(other);
    WhenModal([](QDialog& d) { d.reject(); });
    m_doc->AddWatchFolder(other, false);
    EXPECT_EQ(Sql(m_db, "SELECT count(*) FROM watch;"), "1\n");
}

TEST_F(FileDialogsTest, TheProgressWindowIsOnTheScreenWhenItOpens)
{
    // OpenProgress returns while its window is still open, so this test needs no WhenModal and
    // drives the window directly.
    std::unique_ptr<IProgressWindow> progress = DialogService::Current().OpenProgress("変換します。", 100000);
    auto* window = dynamic_cast<CDlgProgress*>(progress.get());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    // The test handles no events between opening and this check, so OpenProgress itself has to
    // bring the window onto the screen before it returns.
    EXPECT_TRUE(window->windowHandle()->isExposed());
    EXPECT_EQ(window->windowTitle(), QString("Quazel"));
    EXPECT_EQ(window->findChild<QLabel*>("1052")->text(), QString("変換します。"));
    EXPECT_TRUE(window->findChildren<QPushButton*>().isEmpty());
    QProgressBar* bar = window->findChild<QProgressBar*>("1051");
    EXPECT_EQ(bar->maximum(), 100000);  // beyond 16 bits
    progress->StepIt();
    progress->StepIt();
    progress->SetHint("a.mp4");
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(window->findChild<QLabel*>("1057")->text(), QString("a.mp4"));
    // QPointer turns null when its widget is destroyed. The check follows the reset directly, so
    // releasing the interface pointer must destroy the window at once, not at a later turn of the
    // event loop.
    QPointer<QWidget> alive(window);
    progress.reset();
    EXPECT_TRUE(alive.isNull());
}

}  // namespace

// "共通設定" and "この管理ファイルだけの設定" run from the started program: what the
// grids show, what OK writes to "Quazel.ini" and to the library (read back with
// Python's configparser and the sqlite3 program), and what the open document takes.
#include "app/settings/DlgDBSetting.h"
#include "app/controls/PropertyGrid.h"
#include "app/settings/DlgOption.h"
#include "library/document/LibraryTrust.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "platform/FileAssociation.h"
#include "platform/IniProfile.h"
#include "tests/app/ShellFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Command numbers for Run and Enabled: the first opens the option dialog, the second the settings
// of the open library.
constexpr unsigned kCmdOptions = 32801;
constexpr unsigned kCmdLibrarySettings = 32809;

// The whole section as OK writes it with nothing changed, compared as one text: the order of the
// keys counts, and keys without a value still have their line.
constexpr const char* kOptionGolden =
    "[Option]\nAutoOpen=1\nAutoStyle=0\nMRU=10\nTimeout=60\nMinTray=0\nAutoTray=0\nUseGesture=1\n"
    "CheckConflict=1\nAutoScore=1\nPreLoad=1\nIgnoreDrive=A B\nForceDrive=\nProgram0=\nParam0=\n"
    "Title1=\nProgram1=\nParam1=\nTitle2=\nProgram2=\nParam2=\nTitle3=\nProgram3=\nParam3=\n"
    "Title4=\nProgram4=\nParam4=\nTitle5=\nProgram5=\nParam5=\n";

// Records the document's hints.
class HintIdRecorder : public IDocumentView {
public:
    // Keeps the hints in order of arrival, so a test can compare the whole list and notice one too
    // many.
    void OnUpdate(int hint, const HintObject&) override { hints.push_back(hint); }
    std::vector<int> hints;
};

// The text of one section of an INI text, from its header to the next header.
std::string Section(const std::string& ini, const std::string& name)
{
    // The bracket and the newline are part of the search, so "Option" matches neither
    // "[OptionDialog]" nor "[option]". A missing section gives an empty string.
    const std::size_t start = ini.find("[" + name + "]\n");
    if (start == std::string::npos)
        return {};
    // The header at `start` has no newline before its bracket within the searched range, so this
    // finds the following header. The + 1 keeps the newline ending the last line: in
    // "[A]\nx=1\n[B]\n" `next` is 7 and the section is the first 8 characters.
    const std::size_t next = ini.find("\n[", start);
    return ini.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// Makes a library for each test but leaves the start to the test body, which can first write the
// INI file or put rows and triggers into the library.
class SettingsCommandsTest : public ShellFixture {
protected:
    SettingsCommandsTest()
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
    }
    void StartProgram()
    {
        ASSERT_TRUE(Start(m_library));
        // Added after Start has returned, so hints sent while the library opens are not in the
        // list and a test can expect an exact one.
        Doc().AddView(&m_hints);
    }
    ~SettingsCommandsTest() override
    {
        // m_hints is destroyed before the base class destructor runs, so the document must let go
        // of it here. After a failed start there may be no shell or document to ask.
        if (m_shell != nullptr && m_shell->GetDoc() != nullptr)
            Doc().RemoveView(&m_hints);
    }
    // Runs "共通設定" and hands the dialog to `act` once it shows.
    void Options(std::function<void(CDlgOption&)> act)
    {
        // The action is registered before the command runs, because the dialog is already finished
        // when Run returns. `act` therefore has to end it with accept() or reject().
        WhenShown<CDlgOption>(std::move(act));
        ASSERT_TRUE(Run(kCmdOptions));
    }
    void LibrarySettings(std::function<void(CDlgDBSetting&)> act)
    {
        WhenShown<CDlgDBSetting>(std::move(act));
        ASSERT_TRUE(Run(kCmdLibrarySettings));
    }
    // Queries the file itself and not the document's cached members. Sorting by name makes the
    // text independent of the order in which the rows were stored.
    std::string SystemRows()
    {
        return Sql(m_library, "select attr || '=' || value from system where attr not in ('version', 'inited', "
                              "'groupPos') order by attr");
    }

    std::string m_library;
    HintIdRecorder m_hints;
};

// Finds a grid row by its caption and names the caption in the failure if there is none. The tests
// use the reference only inside the dialog's action, while the grid exists.
CPropertyGridItem& Item(CDlgOption& dialog, const std::string& caption)
{
    CPropertyGridItem* item = dialog.Grid()->FindItem(caption);
    EXPECT_NE(item, nullptr) << caption;
    return *item;
}

CPropertyGridItem& Item(CDlgDBSetting& dialog, const std::string& caption)
{
    CPropertyGridItem* item = dialog.Grid()->FindItem(caption);
    EXPECT_NE(item, nullptr) << caption;
    return *item;
}

TEST_F(SettingsCommandsTest, OkWithTheDefaultsWritesEveryOptionKeyInOrder)
{
    StartProgram();
    // Without this check the golden text could have come from the start of the program and not
    // from OK.
    ASSERT_EQ(Section(Ini(), "Option"), "");
    Options([](CDlgOption& dialog) { dialog.accept(); });

    const std::string ini = Ini();
    EXPECT_EQ(Section(ini, "Option"), kOptionGolden) << ini;
    EXPECT_NE(Section(ini, "OptionDialog").find("WindowPlacement="), std::string::npos) << ini;

    // Another reader of INI files reads the same values back.
    const ChildResult read = RunChild({"/usr/bin/python3", "-c",
                                       "import configparser, sys\n"
                                       "c = configparser.ConfigParser(interpolation=None)\n"
                                       "c.optionxform = str\n"
                                       "c.read(sys.argv[1], encoding='utf-8')\n"
                                       "print('[Option]')\n"
                                       "for k, v in c['Option'].items(): print(k + '=' + v)\n",
                                       AppDir() + "Quazel.ini"});
    // optionxform = str keeps the case of the keys, which configparser would otherwise lower, and
    // with interpolation off a percent sign is plain text. The parser keeps the order of the keys,
    // so the same golden text fits.
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, kOptionGolden);
}

TEST_F(SettingsCommandsTest, TheGridShowsTheFileWhateverTheCaseOfItsNames)
{
    // Written before the start. The section, "timeout" and "program2" are in lower case here,
    // while the program itself writes them with capitals.
    std::ofstream(AppDir() + "Quazel.ini") << "[option]\ntimeout=30\nMinTray=1\nAutoTray=1\nprogram2=/usr/bin/vlc\n";
    StartProgram();
    Options([](CDlgOption& dialog) {
        EXPECT_EQ(Item(dialog, "生成タイムアウト(秒)").GetNumber(), 30);
        EXPECT_EQ(Item(dialog, "プログラム2・パス").GetValue(), "/usr/bin/vlc");
        // This row shows only while minimising to the tray is on, here through MinTray=1.
        EXPECT_FALSE(Item(dialog, "起動と同時にタスクトレイに入れる").IsHidden());
        // The file has no IgnoreDrive, so the row falls back to the default.
        EXPECT_EQ(Item(dialog, "無視するドライブ").GetValue(), "A B");
        EXPECT_FALSE(Item(dialog, ".qzファイルをQuazelで開く").GetBool());
        EXPECT_EQ(dialog.Grid()->GetSelectedItem(), &Item(dialog, "起動時最後開いた管理ファイルを開く"));
        EXPECT_EQ(dialog.Grid()->GetDividerPosition(), 0.45);
        dialog.reject();
    });
    // Section minds the case, so a header rewritten as "[Option]" would give an empty string here.
    EXPECT_EQ(Section(Ini(), "option"), "[option]\ntimeout=30\nMinTray=1\nAutoTray=1\nprogram2=/usr/bin/vlc\n");
}

TEST_F(SettingsCommandsTest, TheOptionDialogChecksAndWritesItsValues)
{
    StartProgram();
    // Registered only so that OK can drop them: otherwise the two Has checks at the end would hold
    // even if OK did nothing.
    Frame().Icons().Register(5000, QIcon());
    Frame().Icons().Register(5004, QIcon());
    m_chooser.answers = {"/usr/bin/mpv"};
    // One answer for each refused accept() below: first the time-out of 0, then the page count of
    // -1.
    m_prompt.Expect("０以下の数値を指定できません", IDOK).Expect("０以下の数値を指定できません", IDOK);
    Options([this](CDlgOption& dialog) {
        CPropertyGridItem& minTray = Item(dialog, "最小化の時タスクトレイに入れる");
        CPropertyGridItem& autoTray = Item(dialog, "起動と同時にタスクトレイに入れる");
        EXPECT_TRUE(autoTray.IsHidden());
        minTray.SetBool(true);
        EXPECT_FALSE(autoTray.IsHidden());
        autoTray.SetBool(true);
        // Hiding the dependent row does not reset it: the file ends up with MinTray=0 and
        // AutoTray=1.
        minTray.SetBool(false);
        EXPECT_TRUE(autoTray.IsHidden());

        Item(dialog, "生成タイムアウト(秒)").SetNumber(0);
        dialog.accept();
        // A refused value leaves the dialog open, so the same dialog can be corrected and accepted
        // again.
        EXPECT_TRUE(dialog.isVisible());
        Item(dialog, "生成タイムアウト(秒)").SetNumber(45);
        Item(dialog, "先読みするページ数").SetNumber(-1);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        Item(dialog, "先読みするページ数").SetNumber(3);

        // Clicks the button inside the row's own editor; the path the chooser answers with becomes
        // the row's value.
        Item(dialog, "プログラム3・パス").GetEditor()->findChild<QToolButton*>()->click();
        Item(dialog, "プログラム3・タイトル").SetValue("動画プレイヤー");
        Item(dialog, "プログラム3・パラメータ").SetValue("<file> player -seek pos=<ms>");
        // Counted before the last accept(), which ties the two messages to the two refused
        // attempts.
        EXPECT_EQ(m_prompt.Asked().size(), 2u);
        dialog.accept();
    });
    const std::string option = Section(Ini(), "Option");
    // The newline in front ties each pattern to the start of a line, so the end of a longer key
    // cannot match.
    for (const char* line : {"\nTimeout=45\n", "\nPreLoad=3\n", "\nMinTray=0\n", "\nAutoTray=1\n",
                             "\nTitle3=動画プレイヤー\n", "\nProgram3=/usr/bin/mpv\n",
                             "\nParam3=<file> player -seek pos=<ms>\n"})
        EXPECT_NE(option.find(line), std::string::npos) << line << option;

    EXPECT_EQ(Doc().m_timeoutSeconds.load(), 45);
    // accept() ran three times but only one hint arrived: the refused attempts tell the document
    // nothing.
    EXPECT_EQ(m_hints.hints, (std::vector<int>{5}));
    EXPECT_FALSE(Frame().Icons().Has(5000));
    EXPECT_FALSE(Frame().Icons().Has(5004));
}

TEST_F(SettingsCommandsTest, CancelWritesNothing)
{
    StartProgram();
    // Taken after the start, so the comparison covers only what the dialog does.
    const std::string before = Section(Ini(), "Option");
    Options([](CDlgOption& dialog) {
        Item(dialog, "生成タイムアウト(秒)").SetNumber(5);
        dialog.reject();
    });
    EXPECT_EQ(Section(Ini(), "Option"), before);
    EXPECT_EQ(Doc().m_timeoutSeconds.load(), 60);
    EXPECT_TRUE(m_hints.hints.empty());
}

TEST_F(SettingsCommandsTest, AFileThatCannotBeWrittenIsReportedOnceAndTheTimeOutStillApplies)
{
    StartProgram();
    // A folder where the file should be: nothing can be read from or written to it.
    fs::remove(AppDir() + "Quazel.ini");
    // The file has to be gone first, since a folder cannot be created under a name that a file
    // holds.
    fs::create_directory(AppDir() + "Quazel.ini");
    m_prompt.Expect("セーブできませんでした", IDOK);
    Options([](CDlgOption& dialog) {
        // An unreadable file is no error on opening: the rows show their defaults.
        EXPECT_EQ(Item(dialog, "無視するドライブ").GetValue(), "A B");
        EXPECT_EQ(Item(dialog, "最近使った管理ファイルに表示する数").GetNumber(), 10);
        Item(dialog, "生成タイムアウト(秒)").SetNumber(90);
        dialog.accept();
    });
    // One message stands for the whole save, although the section has many keys.
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
    EXPECT_EQ(Doc().m_timeoutSeconds.load(), 90);
}

TEST_F(SettingsCommandsTest, TheAssociationChangesOnlyWhenItsValueDiffers)
{
    for (const char* tool : {"/usr/bin/xdg-mime", "/usr/bin/update-mime-database", "/usr/bin/update-desktop-database",
                             "/usr/bin/gio", "/usr/bin/desktop-file-validate"}) {
        // GTEST_SKIP returns from the function it stands in, so this check is in the test body,
        // ahead of the start.
        if (!HasTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    StartProgram();
    const std::string entry = m_tmp.file("home/data/applications/quazel.desktop");
    const std::string package = m_tmp.file("home/data/mime/packages/quazel.xml");

    // On through the dialog: the desktop knows libraries as ours.
    Options([](CDlgOption& dialog) {
        Item(dialog, ".qzファイルをQuazelで開く").SetBool(true);
        dialog.accept();
    });
    // Asks the desktop's own tools, which judge the written files independently of the program.
    EXPECT_EQ(RunChild({"/usr/bin/xdg-mime", "query", "default", "application/x-quazel"}).out, "quazel.desktop\n");
    EXPECT_NE(RunChild({"/usr/bin/gio", "info", "-a", "standard::content-type", m_library})
                  .out.find("standard::content-type: application/x-quazel\n"),
              std::string::npos);
    const ChildResult valid = RunChild({"/usr/bin/desktop-file-validate", entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.out;
    // The start command carries the present QUAZEL_HOME, so a start from the desktop uses the same
    // home. The variable must be set here, as a std::string cannot be built from a null pointer.
    EXPECT_NE(ReadFileForTest(entry).find("\nExec=env QUAZEL_HOME=" + std::string(std::getenv("QUAZEL_HOME")) + " "),
              std::string::npos)
        << ReadFileForTest(entry);

    // Off and on again within one opening: no call, so a mark in the entry stays.
    std::ofstream(entry, std::ios::app) << "# mark\n";
    Options([](CDlgOption& dialog) {
        CPropertyGridItem& association = Item(dialog, ".qzファイルをQuazelで開く");
        EXPECT_TRUE(association.GetBool());
        association.SetBool(false);
        association.SetBool(true);
        dialog.accept();
    });
    EXPECT_NE(ReadFileForTest(entry).find("# mark\n"), std::string::npos);

    // Off: both files go and the desktop has no default.
    Options([](CDlgOption& dialog) {
        Item(dialog, ".qzファイルをQuazelで開く").SetBool(false);
        dialog.accept();
    });
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(RunChild({"/usr/bin/xdg-mime", "query", "default", "application/x-quazel"}).out, "");
    // The [Option] section has no key for the association, so a newly opened dialog has to find
    // its state elsewhere.
    Options([](CDlgOption& dialog) {
        EXPECT_FALSE(Item(dialog, ".qzファイルをQuazelで開く").GetBool());
        dialog.reject();
    });
}

TEST_F(SettingsCommandsTest, AMissingToolIsReportedWithItsOutput)
{
    StartProgram();
    LogCapture log;
    // Nothing was put under this name, so a tool looked up through PATH is not found. It is set
    // after the start, which still runs with the normal PATH.
    ScopedEnv path("PATH", m_tmp.file("nowhere"));
    m_prompt.Expect("ファイルの関連付けに失敗しました", IDOK);
    Options([](CDlgOption& dialog) {
        Item(dialog, ".qzファイルをQuazelで開く").SetBool(true);
        dialog.accept();
    });
    const std::vector<std::string> errors = log.Texts(LOG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // The message to the user is general; the log is where the failing tool is named.
    EXPECT_NE(errors[0].find("update-mime-database"), std::string::npos) << errors[0];
}

TEST_F(SettingsCommandsTest, ANewLibraryShowsItsDefaultsAndOkStoresTheSixteenRows)
{
    StartProgram();
    EXPECT_TRUE(Enabled(kCmdLibrarySettings));
    LibrarySettings([](CDlgDBSetting& dialog) {
        for (const char* folder : {"サムネイルフォルダ", "ブックマークフォルダ", "ダウンロードフォルダ"})
            EXPECT_EQ(Item(dialog, folder).GetValue(), "") << folder;
        EXPECT_EQ(Item(dialog, "メディアタイプ").GetValue(), "動画ファイル");
        EXPECT_EQ(Item(dialog, "標準フォーマット").GetValue(),
                  "avi,wmv,mpg,rm,rmvb,flv,asf,mpeg,mkv,swf,ogm,mp4,mov,avs,divx,3gp,3g2,m4v");
        EXPECT_EQ(Item(dialog, "検索履歴を保存する").GetNumber(), 30);
        EXPECT_EQ(Item(dialog, "サムネイルクオリティ").GetNumber(), 90);
        EXPECT_FALSE(Item(dialog, "常にランダムフレームでサムネイルを生成する").GetBool());
        EXPECT_FALSE(Item(dialog, "サムネイルを自動生成しない").GetBool());
        EXPECT_TRUE(Item(dialog, "ファイルの存在をチェックする").GetBool());
        EXPECT_TRUE(Item(dialog, "インクリメンタルサーチ").GetBool());
        EXPECT_TRUE(Item(dialog, "デフォルトavs").IsHidden());
        EXPECT_EQ(dialog.Grid()->GetSelectedItem(), &Item(dialog, "サムネイルフォルダ"));

        Item(dialog, "AviSynthを使用する").SetBool(true);
        EXPECT_FALSE(Item(dialog, "デフォルトavs").IsHidden());
        Item(dialog, "デフォルトavs").SetValue("time");
        Item(dialog, "メディアタイプ").SetValue("カスタム");
        // The custom type brings no extensions of its own, so choosing it empties this row at
        // once.
        EXPECT_EQ(Item(dialog, "標準フォーマット").GetValue(), "");
        // The apostrophe would end an SQL string if it were pasted in unescaped; it must come back
        // unchanged from the database.
        Item(dialog, "サムネイルフォルダ").SetValue("/srv/it's thumbs");
        // This caption is a negative, so its value is stored inverted: true here becomes
        // autoThum=0 and m_bAutoThum false.
        Item(dialog, "サムネイルを自動生成しない").SetBool(true);
        Item(dialog, "インクリメンタルサーチ").SetBool(false);
        Item(dialog, "サムネイルクオリティ").SetNumber(120);
        Item(dialog, "追加フォーマット").SetValue("abc,mkv");
        Item(dialog, "プレイヤー・パス").SetValue("/usr/bin/mpv");
        Item(dialog, "プレイヤー・パラメータ").SetValue("/start <ms>");
        dialog.accept();
    });
    // OK stores untouched settings too: the bookmark and download folders and extDel get rows with
    // empty values.
    EXPECT_EQ(SystemRows(),
              "autoThum=0\nbookmark=\ncheckExist=1\ndefaultAvs=time\ndownload=\nextAdd=abc,mkv\nextDel=\n"
              "incrementalSearch=0\nkeepHistory=30\nmediaType=カスタム\nplayerParam=/start <ms>\n"
              "playerPrg=/usr/bin/mpv\nrandomThum=0\nthum=/srv/it's thumbs\nthumQuality=120\nuseAvs=1\n");
    // The open document takes the new values at once, without being reopened.
    EXPECT_FALSE(Doc().m_bAutoThum);
    EXPECT_TRUE(Doc().m_bUseAvs);
    EXPECT_FALSE(Doc().m_bIncrementalSearch);
    EXPECT_EQ(Doc().m_thumbQuality, 120);
    EXPECT_EQ(Doc().m_strDefaultAvs, "time");
    EXPECT_EQ(Doc().m_strPlayerProgram, "/usr/bin/mpv");
    EXPECT_EQ(Doc().m_strPlayerParam, "/start <ms>");
    // The program wrote the player and the folders: the next open does not ask.
    {
        // The database handle is shared, so it is read under its lock. The block releases the lock
        // before the next dialog runs.
        DatabaseLockGuard lock(theApp().m_dbLock);
        EXPECT_EQ(IniProfile(AppDir() + "Quazel.ini").GetProfileString("Trusted", m_library, ""),
                  CLibraryTrust::Digest(CLibraryTrust::ReadRows(theApp().m_db)));
    }
    // Only the added extensions are registrable under "カスタム".
    EXPECT_TRUE(Doc().IsExtensionAccepted("abc"));
    // The comparison ignores case, and "mkv" is accepted only because it was added. "avi" belongs
    // to the video type's list, which no longer applies.
    EXPECT_TRUE(Doc().IsExtensionAccepted("MKV"));
    EXPECT_FALSE(Doc().IsExtensionAccepted("avi"));

    // The stored values come back, and an untouched OK keeps them.
    LibrarySettings([](CDlgDBSetting& dialog) {
        EXPECT_EQ(Item(dialog, "サムネイルフォルダ").GetValue(), "/srv/it's thumbs");
        EXPECT_EQ(Item(dialog, "メディアタイプ").GetValue(), "カスタム");
        EXPECT_TRUE(Item(dialog, "サムネイルを自動生成しない").GetBool());
        dialog.accept();
    });
    EXPECT_NE(SystemRows().find("thum=/srv/it's thumbs\n"), std::string::npos);
}

TEST_F(SettingsCommandsTest, AMediaTypeOfNoChoiceIsKeptUnlessChanged)
{
    // Runs extra SQL on the library before the start, because the dialog offers no choice that
    // would store this type.
    MakeLibrary(m_library, "INSERT OR REPLACE INTO system VALUES('mediaType', '古い種類');");
    StartProgram();
    LibrarySettings([](CDlgDBSetting& dialog) {
        EXPECT_EQ(Item(dialog, "メディアタイプ").GetValue(), "古い種類");
        // A type without a known list has no standard extensions, yet its name stays in the row
        // above and survives OK.
        EXPECT_EQ(Item(dialog, "標準フォーマット").GetValue(), "");
        dialog.accept();
    });
    EXPECT_NE(SystemRows().find("mediaType=古い種類\n"), std::string::npos);
}

TEST_F(SettingsCommandsTest, AFailedWriteStoresNothingAndKeepsTheCache)
{
    // Refuses just one of the sixteen rows. Were each row stored by itself, others could stay
    // behind, so the test compares all the settings before and after.
    MakeLibrary(m_library, "CREATE TRIGGER refuse BEFORE INSERT ON system WHEN NEW.attr = 'useAvs'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    StartProgram();
    const std::string before = SystemRows();
    // The message joins SQLite's result name and number with the text raised by the trigger.
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: refused", IDOK);
    LibrarySettings([](CDlgDBSetting& dialog) {
        Item(dialog, "インクリメンタルサーチ").SetBool(false);
        Item(dialog, "サムネイルフォルダ").SetValue("/srv/new");
        Item(dialog, "メディアタイプ").SetValue("カスタム");
        dialog.accept();
    });
    EXPECT_EQ(SystemRows(), before);
    EXPECT_TRUE(Doc().m_bIncrementalSearch);
    // Under the refused custom type "avi" would be rejected, so this shows that the document still
    // uses the old type.
    EXPECT_TRUE(Doc().IsExtensionAccepted("avi"));
}

TEST_F(SettingsCommandsTest, LibrarySettingsNeedAnOpenLibrary)
{
    StartProgram();
    Doc().OnCloseDocument();
    EXPECT_FALSE(Enabled(kCmdLibrarySettings));
    EXPECT_FALSE(Run(kCmdLibrarySettings));
    // The options belong to the INI file and not to a library, so their command stays available.
    EXPECT_TRUE(Enabled(kCmdOptions));
}

}  // namespace

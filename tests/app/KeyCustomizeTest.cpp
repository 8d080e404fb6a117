// "キーカスタマイズ" run from the started program over its key map: what the rows
// show for the modifiers ticked, what each choice and the custom key editor do
// to the copy, and what OK, Cancel, "初期化" and "すべてクリア" leave in the key-map
// file (read back byte for byte) and in the open document.
#include "app/keys/DlgKeyCustomize.h"
#include "app/controls/PropertyGrid.h"
#include "app/controls/ScriptEditFont.h"
#include "app/keys/DlgKeyEdit.h"
#include "app/keys/KeyGridItem.h"
#include "app/keys/KeyText.h"
#include "tests/app/ShellFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr unsigned kCmdKeyCustomize = 32900;

std::string Golden()
{
    return ReadFileForTest(SourceFolder() + "tests/app/golden/keymap.qzk");
}

// The comment lines every saved key map begins with, up to its empty line.
std::string Header()
{
    // The 4 takes in both line ends, so the result closes with the empty line and bindings can be
    // appended directly. The golden file must contain such a line.
    const std::string golden = Golden();
    return golden.substr(0, golden.find("\r\n\r\n") + 4);
}

// The defaults without the star scripts that only a new file gets.
std::string GoldenWithoutStars()
{
    // Cuts everything from the first star script on, so those scripts have to stay at the end of
    // the golden file.
    const std::string golden = Golden();
    return golden.substr(0, golden.find("#タグ付け外し： ★\r\n"));
}

using Binding = std::tuple<std::uint32_t, unsigned, std::string, std::string>;

// Copies the bindings into tuples, which compare by value, so two states of a map can be checked
// for equal content and equal order.
std::vector<Binding> BindingsOf(const CKeyMap& map)
{
    std::vector<Binding> bindings;
    for (const KEY_BINDING& b : map.Bindings())
        bindings.emplace_back(b.key, b.command, b.title, b.script);
    return bindings;
}

// Picks the choice in the row's drop-down as the user does.
void Choose(CKeyGridItem& row, const std::string& choice)
{
    // Setting the index raises the change signal only when it differs from the current one, so
    // choosing what is already shown does nothing. A failed ASSERT leaves this function but not
    // the calling test.
    auto* combo = row.GetEditor()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(QString::fromStdString(choice));
    ASSERT_GE(index, 0) << choice;
    combo->setCurrentIndex(index);
}

QToolButton* DotsButton(CKeyGridItem& row)
{
    return row.GetEditor()->findChild<QToolButton*>();
}

// Runs each case on a fresh library in a temporary folder. A test that calls OwnKeyMap does so
// before StartProgram and reads the result from the library's map; the others work on the
// program's.
class KeyCustomizeTest : public ShellFixture {
protected:
    KeyCustomizeTest() : m_library(m_tmp.file("lib.qz")) { MakeLibrary(m_library); }

    // The library's own key map, read instead of the program's when it exists.
    void OwnKeyMap(const std::string& bindings)
    {
        // Binary mode keeps the CR LF pairs as written, which the byte for byte comparisons rely
        // on.
        std::ofstream(m_tmp.file("lib.qzk"), std::ios::binary) << Header() << bindings;
    }
    std::string OwnKeyMapText() const { return ReadFileForTest(m_tmp.file("lib.qzk")); }
    std::string ProgramKeyMapText() const { return ReadFileForTest(AppDir() + "keymap.qzk"); }

    void StartProgram() { ASSERT_TRUE(Start(m_library)); }
    void Customize(std::function<void(CDlgKeyCustomize&)> act)
    {
        // Registered before the command runs, because control comes back from the command only
        // after the dialog is done. The action therefore has to close the dialog itself with
        // accept or reject.
        WhenShown<CDlgKeyCustomize>(std::move(act));
        ASSERT_TRUE(Run(kCmdKeyCustomize));
    }

    std::string m_library;
};

// Takes the plain key code without modifiers; the ticked boxes decide which combination the row
// stands for. The code must belong to a listed key.
CKeyGridItem& Row(CDlgKeyCustomize& dialog, std::uint16_t code)
{
    CKeyGridItem* row = dialog.Row(code);
    EXPECT_NE(row, nullptr) << code;
    return *row;
}

TEST_F(KeyCustomizeTest, TheGridListsEveryKeyUnderItsCategoryWithTheChoices)
{
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "キーカスタマイズ");
        const auto& items = dialog.Grid()->Items();
        // Ten digits, 26 letters and 42 other keys make 78 rows, so 0, 10 and 36 are the first
        // rows of the three groups and 77 is the last row.
        ASSERT_EQ(items.size(), 10u + 26u + 42u);
        EXPECT_EQ(items[0]->GetCaption(), "0");
        EXPECT_EQ(items[10]->GetCaption(), "A");
        EXPECT_EQ(items[36]->GetCaption(), "Up");
        EXPECT_EQ(items[77]->GetCaption(), "Num9");
        EXPECT_EQ(dialog.Grid()->GetDividerPosition(), 0.4);

        CKeyGridItem& a = Row(dialog, 'A');
        const std::vector<std::string>& choices = a.GetChoices();
        // The empty choice and the custom one come first, which leaves 63 commands from index 2
        // on.
        ASSERT_EQ(choices.size(), 65u);
        EXPECT_EQ(choices[0], "");
        EXPECT_EQ(choices[1], "カスタム...");
        EXPECT_EQ(choices[2], "管理ファイル新規作成");
        // The program's defaults: A selects all, 1 flips a star tag (a script).
        EXPECT_EQ(a.GetValue(), "すべて選択");
        // The button opens the script editor, so a row bound to a plain command does not show it.
        EXPECT_FALSE(a.IsButtonShown());
        EXPECT_EQ(Row(dialog, '1').GetValue(), "タグ付け外し： ★");
        EXPECT_TRUE(Row(dialog, '1').IsButtonShown());
        EXPECT_EQ(Row(dialog, 'B').GetValue(), "");
        EXPECT_EQ(dialog.ShiftBox()->text(), "&Shift");
        EXPECT_EQ(dialog.CtrlBox()->text(), "&Ctrl");
        EXPECT_EQ(dialog.AltBox()->text(), "&Alt");
        EXPECT_EQ(dialog.ResetButton()->text(), "初期化(&I)");
        EXPECT_EQ(dialog.ClearButton()->text(), "すべてクリア(&C)");
        dialog.reject();
    });
}

TEST_F(KeyCustomizeTest, ShiftTickedEditsTheShiftedKeyAndBothBindingsStay)
{
    OwnKeyMap("#すべて選択\r\nA::QZAPP212\r\n\r\n");
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& a = Row(dialog, 'A');
        dialog.ShiftBox()->click();
        EXPECT_EQ(a.GetCaption(), "Shift+A");
        // The binding of plain A must not shine through: each combination of modifiers has its own
        // value.
        EXPECT_EQ(a.GetValue(), "");
        Choose(a, "検索");
        dialog.ShiftBox()->click();
        EXPECT_EQ(a.GetCaption(), "A");
        EXPECT_EQ(a.GetValue(), "すべて選択");
        // Ticking boxes only changes what the rows show. The saved text below has no entry for
        // Ctrl+Alt+A.
        dialog.CtrlBox()->click();
        dialog.AltBox()->click();
        EXPECT_EQ(a.GetCaption(), "Ctrl+Alt+A");
        dialog.accept();
    });
    // The existing binding keeps its place and the new one is added behind it, with "+" standing
    // for Shift.
    EXPECT_EQ(OwnKeyMapText(), Header() + "#すべて選択\r\nA::QZAPP212\r\n\r\n#検索\r\n+A::QZAPP201\r\n\r\n");
    std::string script;
    unsigned command = 0;
    // OK also renews the map in memory, so the new key works without a restart.
    ASSERT_TRUE(g_keyMap->Find(kKeyShift | 'A', script, command));
    EXPECT_EQ(command, 32800u);
}

TEST_F(KeyCustomizeTest, CustomThenCancelInTheEditorLeavesTheKeyUnbound)
{
    OwnKeyMap("#すべて選択\r\nA::QZAPP212\r\n\r\n");
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& a = Row(dialog, 'A');
        // This choice already gives up the command A had, before any script exists.
        Choose(a, "カスタム...");
        EXPECT_TRUE(a.IsButtonShown());
        // The editor opens from inside the click, so its action has to be registered first.
        WhenShown<CDlgKeyEdit>([](CDlgKeyEdit& editor) {
            EXPECT_EQ(editor.TitleEdit()->text(), "");
            EXPECT_EQ(editor.ContentsEdit()->toPlainText(), "");
            editor.reject();
        });
        DotsButton(a)->click();
        EXPECT_EQ(a.GetValue(), "カスタム...");
        dialog.accept();
    });
    // Neither the old command nor an unfinished custom entry is written, which leaves the header
    // alone.
    EXPECT_EQ(OwnKeyMapText(), Header());
}

TEST_F(KeyCustomizeTest, CustomWithAScriptShowsItsTitleAndTheFileRunsIt)
{
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& a = Row(dialog, 'A');
        Choose(a, "カスタム...");
        WhenShown<CDlgKeyEdit>([](CDlgKeyEdit& editor) {
            editor.TitleEdit()->setText("星3");
            editor.ContentsEdit()->setPlainText("qz.find('★★★');");
            editor.accept();
        });
        DotsButton(a)->click();
        EXPECT_EQ(a.GetValue(), "星3");
        EXPECT_TRUE(a.IsButtonShown());
        EXPECT_FALSE(DotsButton(a)->isHidden());
        dialog.accept();
    });
    const std::string text = ProgramKeyMapText();
    // The leading line end and the trailing empty line show that the entry stands as a block of
    // its own among the defaults.
    EXPECT_NE(text.find("\r\n#星3\r\nA::qz.find('★★★');\r\n\r\n"), std::string::npos) << text;

    // A separate map loads the file, so the result depends on what was saved and not on the state
    // in memory.
    CKeyMap read;
    read.Load(AppDir() + "keymap.qzk");
    std::string script;
    std::string title;
    // Starts at 1 so that the 0 checked below, which marks a script, must have been written by
    // Find.
    unsigned command = 1;
    ASSERT_TRUE(read.Find('A', script, command, title));
    EXPECT_EQ(command, 0u);
    EXPECT_EQ(script, "qz.find('★★★');");
    EXPECT_EQ(title, "星3");
}

TEST_F(KeyCustomizeTest, TheEditorShowsAScriptAndKeepsItsLineBreaks)
{
    // A script may span lines, and its binding ends at the empty line, not at the first line end.
    OwnKeyMap("#二行\r\nQ::qz.find('a');\r\nqz.exec(1);\r\n\r\n");
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& q = Row(dialog, 'Q');
        EXPECT_EQ(q.GetValue(), "二行");
        WhenShown<CDlgKeyEdit>([](CDlgKeyEdit& editor) {
            EXPECT_EQ(editor.TitleEdit()->text(), "二行");
            // The file's CR LF pairs become single line feeds in the editor and must turn back
            // into CR LF on saving, including the one before the appended line.
            EXPECT_EQ(editor.ContentsEdit()->toPlainText(), "qz.find('a');\nqz.exec(1);");
            EXPECT_EQ(editor.ContentsEdit()->font(), MakeScriptEditFont());
            editor.ContentsEdit()->appendPlainText("qz.exec(2);");
            editor.accept();
        });
        DotsButton(q)->click();
        dialog.accept();
    });
    EXPECT_EQ(OwnKeyMapText(), Header() + "#二行\r\nQ::qz.find('a');\r\nqz.exec(1);\r\nqz.exec(2);\r\n\r\n");
}

TEST_F(KeyCustomizeTest, AKeyBoundTwiceShowsTheFirstAndTheEmptyChoiceUnbindsBoth)
{
    OwnKeyMap("#検索\r\nA::QZAPP201\r\n\r\n#並び指定\r\nA::QZAPP202\r\n\r\n");
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& a = Row(dialog, 'A');
        EXPECT_EQ(a.GetValue(), "検索");
        Choose(a, "");
        std::string script;
        unsigned command = 0;
        // Looks at the dialog's copy before OK. Removing only the first binding would bring the
        // second one, QZAPP202, to light here.
        EXPECT_FALSE(dialog.KeyMap().Find('A', script, command));
        dialog.accept();
    });
    EXPECT_EQ(OwnKeyMapText(), Header());
}

TEST_F(KeyCustomizeTest, ACommandReplacesTheFirstOfTwoBindings)
{
    OwnKeyMap("#検索\r\nA::QZAPP201\r\n\r\n#並び指定\r\nA::QZAPP202\r\n\r\n");
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        Choose(Row(dialog, 'A'), "プロパティ");
        dialog.accept();
    });
    // The new command takes over the position of the first binding, and the second stays in the
    // file, hidden behind it.
    EXPECT_EQ(OwnKeyMapText(), Header() + "#プロパティ\r\nA::QZAPP312\r\n\r\n#並び指定\r\nA::QZAPP202\r\n\r\n");
}

TEST_F(KeyCustomizeTest, AScriptTitledAsACommandStaysAScript)
{
    // The title is the name of a real command while the content is a script. Telling them apart by
    // title would turn this into QZAPP201 on saving.
    const std::string bindings = "#検索\r\nA::qz.find('x');\r\n\r\n";
    OwnKeyMap(bindings);
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        CKeyGridItem& a = Row(dialog, 'A');
        EXPECT_EQ(a.GetValue(), "検索");
        EXPECT_TRUE(a.IsButtonShown());
        dialog.accept();
    });
    EXPECT_EQ(OwnKeyMapText(), Header() + bindings);
}

TEST_F(KeyCustomizeTest, ResetAndClearAskFirstAndWriteTheDefaultsOrNothing)
{
    // One press of a button, the answer to its question, and the file that OK must then leave.
    struct Case {
        bool reset;
        int answer;
        std::string file;   // empty: as before
    };
    const std::vector<Case> cases = {
        {true, IDCANCEL, ""},
        {false, IDCANCEL, ""},
        {true, IDOK, GoldenWithoutStars()},
        {false, IDOK, Header()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reset ? "reset " : "clear ") + (c.answer == IDOK ? "OK" : "Cancel"));
        // Written anew in each round, since a confirmed round replaces the content. X has no
        // default binding, so it is empty after a confirmed reset as well as after a clear.
        OwnKeyMap("#検索\r\nX::QZAPP201\r\n\r\n");
        const std::string before = OwnKeyMapText();
        StartProgram();
        m_prompt.Expect(c.reset ? "キー設定を初期状態にリセットします。よろしいですか？"
                                : "現在のキー設定をすべてクリアします。よろしいですか？",
                        c.answer);
        Customize([&c](CDlgKeyCustomize& dialog) {
            (c.reset ? dialog.ResetButton() : dialog.ClearButton())->click();
            EXPECT_EQ(Row(dialog, 'X').GetValue(), c.answer == IDOK ? "" : "検索");
            // Only a confirmed reset brings the default of A back, which tells it from a clear.
            if (c.reset && c.answer == IDOK) {
                EXPECT_EQ(Row(dialog, 'A').GetValue(), "すべて選択");
            }
            dialog.accept();
        });
        EXPECT_EQ(OwnKeyMapText(), c.file.empty() ? before : c.file);
        const auto& asked = m_prompt.Asked();
        // The prompt keeps earlier questions, so the last entry is the one from this round.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().caption, "Quazel");   // what an empty caption shows
        EXPECT_EQ(asked.back().icon, PromptIcon::Question);
        EXPECT_EQ(asked.back().buttons, PromptButtons::OkCancel);
        // Ends the program, so the next round starts it again and reads the rewritten file.
        m_shell.reset();
    }
}

TEST_F(KeyCustomizeTest, CancelAfterChangesLeavesTheFileAndTheProgramsKeys)
{
    StartProgram();
    const std::string before = ProgramKeyMapText();
    // A copy taken by value, so later changes to the program's map cannot alter what it is
    // compared with.
    const std::vector<Binding> bindings = BindingsOf(*g_keyMap);
    m_prompt.Expect("現在のキー設定をすべてクリアします。よろしいですか？", IDOK);
    Customize([](CDlgKeyCustomize& dialog) {
        Choose(Row(dialog, 'F'), "");
        Choose(Row(dialog, 'B'), "プロパティ");
        // The question is answered with OK, so the copy really is emptied before the dialog is
        // cancelled.
        dialog.ClearButton()->click();
        dialog.reject();
    });
    EXPECT_EQ(ProgramKeyMapText(), before);
    EXPECT_EQ(BindingsOf(*g_keyMap), bindings);
}

TEST_F(KeyCustomizeTest, OkRenewsTheDocumentsNavigationKeys)
{
    StartProgram();
    ASSERT_EQ(Doc().m_keyNextItem, 0x28);
    Customize([](CDlgKeyCustomize& dialog) {
        // The old key gives up the command first, so J is the only key left for the document to
        // find.
        Choose(Row(dialog, 0x28), "");
        Choose(Row(dialog, 'J'), "次の項目を選択");
        dialog.accept();
    });
    // The document holds its navigation key in a field of its own, which would stay at 0x28 if OK
    // changed only the key map.
    EXPECT_EQ(Doc().m_keyNextItem, 'J');
}

TEST_F(KeyCustomizeTest, TheCommandNeedsAnOpenLibrary)
{
    // A shell that has not opened a library, to show the command disabled. It is dropped before
    // StartProgram makes the next one.
    m_shell = std::make_unique<CQuazelShell>();
    EXPECT_FALSE(Enabled(kCmdKeyCustomize));
    m_shell.reset();
    StartProgram();
    EXPECT_TRUE(Enabled(kCmdKeyCustomize));
}

TEST_F(KeyCustomizeTest, AFailedSaveIsShownAndTheNewKeysHoldForThisRun)
{
    OwnKeyMap("#検索\r\nF::QZAPP201\r\n\r\n");
    StartProgram();
    Customize([this](CDlgKeyCustomize& dialog) {
        Choose(Row(dialog, 'B'), "プロパティ");
        // The key map's name now names a folder, which no file replaces.
        std::filesystem::remove(m_tmp.file("lib.qzk"));
        // The program has read its map by now, so the folder in its place affects only the save.
        std::filesystem::create_directory(m_tmp.file("lib.qzk"));
        m_prompt.Expect("セーブできませんでした", IDOK);
        dialog.accept();
        // The dialog closes in spite of the failed save; the user is not held in it.
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(std::filesystem::is_directory(m_tmp.file("lib.qzk")));
    // The failed attempt must not leave a partial file inside the folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp.file("lib.qzk")));
    std::string script;
    unsigned command = 0;
    // The change counts in memory although the file does not have it, and F shows that the earlier
    // keys were not lost with it.
    ASSERT_TRUE(g_keyMap->Find('B', script, command));
    EXPECT_EQ(command, 32782u);
    ASSERT_TRUE(g_keyMap->Find('F', script, command));
    EXPECT_EQ(command, 32800u);
}

TEST_F(KeyCustomizeTest, TheEditorRefusesAnEmptyTitleThenAnEmptyScript)
{
    StartProgram();
    CDlgKeyEdit editor;
    EXPECT_EQ(editor.windowTitle(), "カスタムキー編集");
    // The help text opens with an ideographic space (U+3000), which must survive as the first
    // character.
    EXPECT_TRUE(editor.HelpText()->text().startsWith(QChar(0x3000)));
    EXPECT_TRUE(editor.HelpText()->text().endsWith("qz.showContextMenu();"));
    // Queued in the order of the checks: both fields are empty at first, and only the title is
    // complained about.
    m_prompt.Expect("タイトルが入力されていません", IDOK).Expect("実行内容が入力されていません", IDOK);
    editor.show();
    editor.accept();
    // A refused accept leaves the editor open with its input, so the user can complete it.
    EXPECT_TRUE(editor.isVisible());
    editor.TitleEdit()->setText("題");
    editor.accept();
    EXPECT_TRUE(editor.isVisible());
    editor.ContentsEdit()->setPlainText("qz.exec(1);");
    editor.accept();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.m_strTitle, "題");
    EXPECT_EQ(editor.m_strContents, "qz.exec(1);");
    // The third accept asked nothing, so the count stays at two.
    EXPECT_EQ(m_prompt.Asked().size(), 2u);
}

// Letters A to P, two per byte, as every resizable dialog keeps its place.
bool IsPlacementRecord(const std::string& ini, const std::string& section)
{
    // The placement line must come directly after its section line, and its letters must be even
    // in number; an odd one left over would make the match fail.
    const std::regex record("\\[" + section + "\\]\nWindowPlacement=([A-P]{2})+\n");
    return std::regex_search(ini, record);
}

TEST_F(KeyCustomizeTest, BothDialogsKeepTheirPlaceAndSize)
{
    StartProgram();
    Customize([](CDlgKeyCustomize& dialog) {
        WhenShown<CDlgKeyEdit>([](CDlgKeyEdit& editor) {
            // Both dialogs are resized and then cancelled, so the size is kept however they are
            // closed. The two sizes differ, which would reveal one dialog reading the other's
            // record.
            editor.resize(500, 380);
            editor.reject();
        });
        // By default this key runs a script, so its row has the button that opens the editor.
        CKeyGridItem& one = Row(dialog, '1');
        DotsButton(one)->click();
        dialog.resize(640, 560);
        dialog.reject();
    });
    EXPECT_TRUE(IsPlacementRecord(Ini(), "KeyCustomizeDialog")) << Ini();
    EXPECT_TRUE(IsPlacementRecord(Ini(), "KeyEditDialog")) << Ini();
    Customize([](CDlgKeyCustomize& dialog) {
        // The dialog object is new, so this size can only come from the saved record.
        EXPECT_EQ(dialog.size(), QSize(640, 560));
        WhenShown<CDlgKeyEdit>([](CDlgKeyEdit& editor) {
            EXPECT_EQ(editor.size(), QSize(500, 380));
            editor.reject();
        });
        DotsButton(Row(dialog, '1'))->click();
        dialog.reject();
    });
}

}  // namespace

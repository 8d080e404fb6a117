/*
 * Checks keyboard shortcuts from their text form to the file that stores them. A key is one
 * number: a key code in the low bits plus 0x10000 for Shift (+), 0x20000 for Ctrl (^) and 0x40000
 * for Alt (!). The text and command table tests pin the conversions that the key map tests then
 * rely on, as when a file's QZAPP203 becomes command 32884. Those load, change and save maps in
 * temporary folders, including the cases where no file can be read or written.
 */
#include "app/keys/KeyCommandTable.h"
#include "app/keys/KeyMap.h"
#include "app/keys/KeyText.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(KeyCommandTable, HasItsRowsAndLooksThemUpBothWays)
{
    int rows = 0;
    // Rows with id 0 are not counted, so the end row checked below stays out of the 63.
    for (const KEY_COMMAND& row : g_keyCommandTable)
        rows += row.id != 0 ? 1 : 0;
    EXPECT_EQ(rows, 63);
    EXPECT_EQ(g_keyCommandTable.back().id, 0);
    EXPECT_EQ(GetCommandForKeyId(203), 32884u);
    EXPECT_EQ(GetCommandForKeyId(999), 0u);
    EXPECT_EQ(GetKeyIdForCommand(410), 907);
    EXPECT_EQ(GetKeyIdForCommand(1), 0);
}

struct KeyTextCase {
    const char* text;
    std::uint32_t key;
};

class KeyTextParse : public testing::TestWithParam<KeyTextCase> {};

TEST_P(KeyTextParse, GivesTheKeyValue)
{
    EXPECT_EQ(ParseKeyText(GetParam().text), GetParam().key) << GetParam().text;
}

// Modifiers may stand on either side of the name and in any order, and case and outer blanks do
// not matter. "+^!delete" is 0x10000 + 0x20000 + 0x40000 + 0x2E = 0x7002E. A name that is not
// known adds nothing, so "^-" keeps just its Ctrl bit and "NOSUCH" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTextParse,
    testing::Values(KeyTextCase{"^N", 0x2004E}, KeyTextCase{"n^", 0x2004E}, KeyTextCase{"  ^n  ", 0x2004E},
                    KeyTextCase{"f5", 0x74}, KeyTextCase{"left!", 0x40025}, KeyTextCase{"!LEFT", 0x40025},
                    KeyTextCase{"+^!delete", 0x7002E}, KeyTextCase{"^", 0x20000}, KeyTextCase{"!", 0x40000},
                    KeyTextCase{"NOSUCH", 0}, KeyTextCase{".", 0}, KeyTextCase{"^-", 0x20000},
                    KeyTextCase{",", 0}, KeyTextCase{"NUM0", 0x60}, KeyTextCase{"num9", 0x69},
                    KeyTextCase{"1", 0x31}, KeyTextCase{"+1", 0x10031}, KeyTextCase{"", 0}));

TEST(KeyText, FormatsNotationAndDisplay)
{
    // The modifiers come out as +, ^, ! whatever order they were typed in, so parsed text need not
    // come back unchanged.
    EXPECT_EQ(FormatKeyText(0x7002E), "+^!DELETE");
    EXPECT_EQ(FormatKeyText(0x2004E), "^N");
    EXPECT_EQ(FormatKeyText(0x100BE), "+");   // a key without a name
    EXPECT_EQ(FormatKeyDisplayText(0x40025), "Alt+Left");
    EXPECT_EQ(FormatKeyDisplayText(0x2004E), "Ctrl+N");
    EXPECT_EQ(FormatKeyDisplayText(0x0D), "Enter");
    EXPECT_EQ(FormatKeyDisplayText(0x21), "Pgup");
    EXPECT_EQ(FormatKeyDisplayText(0x60), "Num0");
    EXPECT_EQ(FormatKeyDisplayText(0x70074), "Shift+Ctrl+Alt+F5");
}

// Puts a carriage return before each line feed. Text that already has CRLF line ends would get a
// second one.
std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TEST(KeyMap, ReadsATrickyFile)
{
    TempDir dir;
    const std::string path = dir.write("tricky.qzk", Crlf(
        "; comment\n"
        "   \t; indented comment\n"
        "#first\n"
        "^A::qz.one();\n"
        "\n"
        "#second for the same key\n"
        "a^::qz.two();\n"
        "#whatever title\n"
        "f5::QZAPP203\n"
        "#lower\n"
        "F6::qzapp203\n"
        "#unknown command\n"
        "F7::QZAPP999\n"
        "#cut\n"
        "F8::alert(1); # the rest is another record\n"
        "#no line feed F9::x\n"
        "#no colons\n"
        "F10 qz.x();\n"
        "#x; not a comment\n"
        "F11::a;b\n"
        "; last comment without a line feed"));
    CKeyMap map;
    ASSERT_TRUE(map.Load(path));
    const auto& b = map.Bindings();
    // Six records survive: the two for Ctrl+A, F5, F6, F8 and F11. Dropped are the unknown id 999,
    // the text after the # in the F8 line, the title with F9::x on its own line, and F10 without
    // its colons.
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0].key, 0x20041u);
    EXPECT_EQ(b[0].script, "qz.one();");
    EXPECT_EQ(b[1].key, 0x20041u);
    EXPECT_EQ(b[1].title, "second for the same key");
    EXPECT_EQ(b[2].command, 32884u);
    // A command binding takes the command's own name, not the title written in the file.
    EXPECT_EQ(b[2].title, "検索内容クリア");
    EXPECT_EQ(b[2].script, "");
    EXPECT_EQ(b[3].command, 0u);
    // The QZAPP prefix counts in capitals alone; in lower case the text is an ordinary script with
    // command 0.
    EXPECT_EQ(b[3].script, "qzapp203");
    EXPECT_EQ(b[4].script, "alert(1);");
    EXPECT_EQ(b[5].title, "x; not a comment");
    EXPECT_EQ(b[5].script, "a;b");

    std::string script;
    // Starts at 1 so that the 0 expected below shows that Find wrote it.
    unsigned command = 1;
    // Loading keeps both records for 0x20041, and the first one in the file wins.
    ASSERT_TRUE(map.Find(0x20041, script, command));
    EXPECT_EQ(script, "qz.one();");
    EXPECT_EQ(command, 0u);
    // Modifiers are part of the match: plain A does not find Ctrl+A.
    EXPECT_FALSE(map.Find(0x41, script, command));
    EXPECT_EQ(map.GetKeyTextForCommand(32884), "F5");
    EXPECT_EQ(map.GetPath(), path);
}

// An empty file counts as a map without bindings; the defaults are for a missing one.
TEST(KeyMap, AnEmptyFileStaysEmptyAndIsNotRewritten)
{
    TempDir dir;
    const std::string path = dir.write("empty.qzk", "");
    CKeyMap map;
    map.Load(path);
    EXPECT_TRUE(map.Bindings().empty());
    EXPECT_EQ(ReadFileForTest(path), "");
}

TEST(KeyMap, AMissingFileIsCreatedWithTheDefaults)
{
    TempDir dir;
    const std::string path = dir.file("keymap.qzk");
    CKeyMap map;
    map.Load(path);
    EXPECT_EQ(map.Bindings().size(), 39u);   // 29 defaults and ten star scripts
    EXPECT_EQ(map.GetPath(), path);
    const std::string golden = ReadFileForTest(SourceFolder() + "tests/app/golden/keymap.qzk");
    // Without this, an unreadable golden file could match an equally empty result.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadFileForTest(path), golden);
    // Saving and reading again gives the same bindings.
    ASSERT_TRUE(map.Save(dir.file("again.qzk"), false));
    CKeyMap again;
    again.Load(dir.file("again.qzk"));
    // Must stop the test on a mismatch, since the loop indexes both lists by one count.
    ASSERT_EQ(again.Bindings().size(), map.Bindings().size());
    for (std::size_t i = 0; i < map.Bindings().size(); ++i) {
        EXPECT_EQ(again.Bindings()[i].key, map.Bindings()[i].key);
        EXPECT_EQ(again.Bindings()[i].command, map.Bindings()[i].command);
        EXPECT_EQ(again.Bindings()[i].script, map.Bindings()[i].script);
    }
}

TEST(KeyMap, AFolderAtThePathSurvivesAndTheDefaultsServeInMemory)
{
    TempDir dir;
    const std::string path = dir.file("keymap.qzk");
    std::filesystem::create_directory(path);
    CKeyMap map;
    map.Load(path);
    // Just the 29 defaults here, without the ten star scripts that a newly created file also gets.
    EXPECT_EQ(map.Bindings().size(), 29u);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(map.GetPath(), "");
}

TEST(KeyMap, ALegacyFileIsReadAsCp932)
{
    TempDir dir;
    // "#検索\r\nF::qz.find('検');" in code page 932.
    const std::string path = dir.write("old.qzk", "#\x8c\x9f\x8d\xf5\r\nF::qz.find('\x8c\x9f');\r\n");
    CKeyMap map;
    map.Load(path);
    ASSERT_EQ(map.Bindings().size(), 1u);
    EXPECT_EQ(map.Bindings()[0].title, "検索");
    EXPECT_EQ(map.Bindings()[0].script, "qz.find('検');");
}

TEST(KeyMap, SavesBesideTheTargetWhateverTheTemporaryFolder)
{
    TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied before the variable changes, because setenv may invalidate the pointer getenv
    // returned.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    CKeyMap map;
    map.Set(0x41, 0, "t", "s");
    // The result is held until TMPDIR is restored, as a failing ASSERT here would leave the test
    // with the variable still changed.
    const bool ok = map.Save(dir.file("k.qzk"), false);
    if (old != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(ok);
    EXPECT_NE(ReadFileForTest(dir.file("k.qzk")).find("#t\r\nA::s\r\n\r\n"), std::string::npos);
    // One entry means the save left no temporary file next to its target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(KeyMap, AFailedSaveShowsTheMessageAndGivesFalse)
{
    ScriptedPrompt prompt;
    prompt.Expect("セーブできませんでした", IDOK);
    CKeyMap map;
    map.ResetToDefaults();
    // No file can be made there, whoever runs the test.
    EXPECT_FALSE(map.Save("/proc/self/keymap.qzk", true));
}

// Creating the missing file fails, so the message shows, and the empty path tells that no file
// stands behind the map.
TEST(KeyMap, AMissingFileInAnUnwritableFolderKeepsTheDefaults)
{
    ScriptedPrompt prompt;
    prompt.Expect("セーブできませんでした", IDOK);
    CKeyMap map;
    map.Load("/proc/self/keymap.qzk");
    EXPECT_EQ(map.Bindings().size(), 29u);
    EXPECT_EQ(map.GetPath(), "");
}

TEST(KeyMap, SetRemoveAndCommandKeys)
{
    CKeyMap map;
    map.Set(0x41, 32884, "a", "");
    map.Set(0x42, 0, "b", "x();");
    // Set replaces the binding of a key it already has, so the count stays 2 and command 32884
    // loses its key.
    map.Set(0x41, 0, "a2", "y();");
    EXPECT_EQ(map.Bindings().size(), 2u);
    EXPECT_EQ(map.FindKeyForCommand(32884), 0u);
    // Command 0 marks a script binding, so it finds no key although both bindings carry it.
    EXPECT_EQ(map.FindKeyForCommand(0), 0u);
    map.Remove(0x41);
    ASSERT_EQ(map.Bindings().size(), 1u);
    EXPECT_EQ(map.Bindings()[0].key, 0x42u);
}

}  // namespace

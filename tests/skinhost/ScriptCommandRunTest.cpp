// The command interpreter as a whole: every row of the table with each required
// key left out, names in any letter case, and the side mark of a request.
#include "tests/skinhost/ScriptCommandFixture.h"

#include "skinhost/bridge/ScriptCommandTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// A value for every key of the table that would let its command act.
const std::map<std::string, std::string> kFullValues = {
    {"elem", "img1"}, {"mv", "1"}, {"w", "160"}, {"h", "120"}, {"c", "2"}, {"r", "2"}, {"random", "1"},
    {"exist", "1"}, {"img", "img1"}, {"x", "1"}, {"y", "1"}, {"id", "1"}, {"where", "movie_id > 0"},
    {"order", "movie_id"}, {"from", "0"}, {"count", "2"}, {"override", "1"}, {"key", "k"}, {"player", "1"},
    {"start", "0"}, {"sel", "1"}, {"pri", "登録(古い順)"}, {"tag", "t"}, {"add", "1"}, {"field", "comment1"},
    {"value", "v"}, {"path", "/tmp"}, {"sub", "1"}, {"filter", "f"}, {"name", "n"}, {"new", "0"}, {"def", "d"},
    {"dir", "/tmp"}, {"text", "a"}, {"type", "0"}, {"limit", "5"}, {"param", "p"}, {"msg", "0"}, {"line", "l"},
    {"truncate", "0"}, {"src", "s"}, {"hide", "0"}, {"script", "qz.onSetFocus(1, 1)"}, {"title", "t"},
    {"prompt", "p"},
};

// Each run leaves out one required key and gives the command's other keys values it could act on,
// so an empty answer points to the missing key. For selectThum, with mv and sel, that makes two
// runs: one with only sel, one with only mv.
TEST_F(ScriptCommandTest, EachRequiredKeyLeftOutAnswersEmptyAndChangesNothing)
{
    SetHits({1, 2, 3});
    // The state is compared once, after all the runs, so a difference at the end shows that some
    // run changed it but not which one.
    const std::string before = Dump();
    int omitted = 0;
    for (const ScriptCommandRow& command : ScriptCommandTable()) {
        for (const ScriptKeyRow& missing : command.keys) {
            // A null default marks a required key. An empty string is still a default, as for the
            // prompt of userCmd, so such a key is skipped here.
            if (missing.defaultValue != nullptr)
                continue;
            CmdParams params;
            for (const ScriptKeyRow& key : command.keys) {
                if (key.name != missing.name) {
                    // A key new to the table needs an entry in kFullValues. This check names the
                    // key before at() would throw.
                    ASSERT_TRUE(kFullValues.count(std::string(key.name))) << key.name;
                    params[std::string(key.name)] = kFullValues.at(std::string(key.name));
                }
            }
            const CommandAnswer answer = Run(std::string(command.name), params);
            EXPECT_EQ(answer.result, "") << command.name << " without " << missing.name;
            EXPECT_TRUE(answer.effects.empty()) << command.name << " without " << missing.name;
            EXPECT_EQ(answer.deferred, 0u) << command.name << " without " << missing.name;
            ++omitted;
        }
    }
    // The count shows that the loops really ran, and it has to change whenever a required key is
    // added to the table or dropped from it.
    EXPECT_EQ(omitted, 100);
    // A few of them as the page sends them.
    m_view->m_bMultiSelect = true;
    // These go through the request text as well. "addFilter?filter" names its key but has no
    // equals sign and "addWhere?wher=1" misspells it; both count as missing.
    for (const char* request : {"getInfos?where=&order=&from=0&count=2", "selectThum?mv=1", "focusThum?",
                                "find?", "addFilter?filter", "showContextMenu?m=1", "update?from=0&count=1",
                                "getRelation?text=a&limit=5", "addWhere?wher=1"})
        EXPECT_EQ(Exec(request), "") << request;
    m_view->m_bMultiSelect = false;
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(m_doc->m_filters.empty());
    EXPECT_EQ(m_doc->m_strScriptWhere, "");
    EXPECT_EQ(m_doc->m_strScriptOrder, "");
    EXPECT_EQ(m_frame->findText, "");
    EXPECT_EQ(m_frame->sortText, "");
    EXPECT_TRUE(m_frame->posted.empty());
    EXPECT_TRUE(m_frame->sent.empty());
    EXPECT_EQ(m_view->m_focusId, 0);
    EXPECT_FALSE(m_view->m_bResearch);
    EXPECT_TRUE(m_view->menus.empty());
}

TEST_F(ScriptCommandTest, EveryRowRunsWithAllItsKeysAndNoneIsMissing)
{
    // The questions the rows ask with these values, in table order, all declined.
    std::string programFolder = ProgramFolder();
    // The program folder ends with a slash, and the expected message below adds its own before
    // n.qz.
    programFolder.pop_back();
    // Three boxes ask before deleting, copying or moving and get No. The second only reports a
    // file that could not be opened, so its answer is OK.
    m_noBoxes.Expect("ブックマーク【xax.mp4.12】を削除します。\nよろしいですか？", IDNO)
        .Expect("指定した管理ファイルを開けませんでした。\n" + programFolder + "/n.qz", IDOK)
        .Expect("選択中のすべてのファイルを\n/tmp　　\n\nにコピーしますか？\n", IDNO)
        .Expect("選択中のすべてのファイルを\n/tmp　　\n\nに移動しますか？\n", IDNO);
    m_doc->m_strSkinPage = SkinPage("commands.htm");
    testing::internal::CaptureStdout();
    for (const ScriptCommandRow& command : ScriptCommandTable()) {
        CmdParams params;
        for (const ScriptKeyRow& key : command.keys)
            params[std::string(key.name)] = kFullValues.at(std::string(key.name));
        Run(std::string(command.name), params);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("not available yet"), std::string::npos) << printed;
    // All four expected boxes must have come up, so a command that stops before its question fails
    // here.
    EXPECT_EQ(m_noBoxes.Asked().size(), 4u);
    // The result is ignored, so it does not matter whether the commands left a file of this name.
    std::remove(SkinPage("n").c_str());
}

TEST_F(ScriptCommandTest, NamesMatchInAnyLetterCaseButNotWithABlank)
{
    SetHits({2});
    const std::string expected = Exec("getInfo?id=2");
    // Without this check, the comparisons below would also pass if all the answers were empty.
    EXPECT_NE(expected.find("'id':'2','offset':'1'"), std::string::npos) << expected;
    EXPECT_EQ(Exec("getinfo?id=2"), expected);
    EXPECT_EQ(Exec("GETINFO?id=2"), expected);
    EXPECT_EQ(Exec("getInfo ?id=2"), "");
    EXPECT_EQ(Exec(" getInfo?id=2"), "");
    // A known command without its id answers just like an unknown name: with an empty string.
    EXPECT_EQ(Exec("getInfo?"), "");
    EXPECT_EQ(Exec("getInfo"), "");
    EXPECT_EQ(Exec("noSuchCommand?id=2"), "");
}

TEST_F(ScriptCommandTest, TheSideMarkLastsForItsCommandOnEveryPath)
{
    // The mark is recorded at the moment the command asks the frame to search. After Run returns
    // it is already cleared, so a check there could not show that it was ever set.
    std::vector<bool> seen;
    m_frame->onRequestSearch = [&] { seen.push_back(m_doc->m_bSharedProfile); };
    Run("find", {{"key", "a"}}, true);
    EXPECT_FALSE(m_doc->m_bSharedProfile);
    // The mark starts out set, so the false recorded for this run proves that a plain request
    // resets it before the command acts, not only afterwards.
    m_doc->m_bSharedProfile = true;
    Run("find", {{"key", "b"}}, false);
    EXPECT_FALSE(m_doc->m_bSharedProfile);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // A side request sent by a program-run script in the page.
    ASSERT_TRUE(m_view->ExecSideScript("window.external.execCmd('find?key=c')"));
    // The request comes from a script in the page, so the test waits for the third entry before it
    // reads seen[2].
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 3; }));
    EXPECT_TRUE(seen[2]);
    EXPECT_FALSE(m_doc->m_bSharedProfile);

    // A failure inside the command still clears it.
    m_frame->onRequestSearch = [] { throw std::runtime_error("frame failed"); };
    // The exception has to reach the caller and the mark still has to be cleared, so the clearing
    // must also happen while the stack unwinds.
    EXPECT_THROW(Run("find", {{"key", "d"}}, true), std::runtime_error);
    EXPECT_FALSE(m_doc->m_bSharedProfile);
    // A missing key too.
    m_doc->m_bSharedProfile = true;
    // Without its key the command never gets as far as the search, so the clearing cannot depend
    // on the command having run.
    Run("find", {}, true);
    EXPECT_FALSE(m_doc->m_bSharedProfile);
}

}  // namespace

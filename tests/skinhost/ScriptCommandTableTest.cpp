// The script command table without a browser: names, keys and their reading,
// the decimal rule with its clamping, and the words of getRelation.
#include "skinhost/mainview/RelationQuery.h"
#include "skinhost/bridge/ScriptCommandTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <set>
#include <string>

namespace {

// The position of a row is also the numeric value of its command, so rows and enumerators must be
// added or moved together. A row inserted in the middle without its enumerator shifts all the
// later ones and fails here.
TEST(ScriptCommandTable, HoldsTheSixtyTwoCommandsInTableOrder)
{
    const auto table = ScriptCommandTable();
    ASSERT_EQ(table.size(), 62u);
    EXPECT_EQ(table.front().name, "makeThum");
    EXPECT_EQ(table[4].name, "getInfo");
    EXPECT_EQ(table[44].name, "getBookmarks");
    EXPECT_EQ(table.back().name, "userCmd");
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].command), i) << table[i].name;
        // insert() reports false in second when the name is already in the set, which catches a
        // name used twice.
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        for (const ScriptKeyRow& key : table[i].keys) {
            // Key names in the table must hold no ASCII capitals.
            for (const char c : key.name)
                EXPECT_FALSE(c >= 'A' && c <= 'Z') << table[i].name << " " << key.name;
        }
    }
}

// Each row is rebuilt as one line of text and compared with the list. A required key appears bare
// and a key with a default gets an equals sign, so getTimecode becomes "getTimecode img x=-1
// y=-1", and the empty default of userCmd shows as "prompt=".
TEST(ScriptCommandTable, ReadsEachRowsKeysInOrder)
{
    // "name key key=default ...", in table order.
    const char* const rows[] = {
        "makeThum elem mv w h c r random exist",
        "getTimecode img x=-1 y=-1",
        "getFocusThum",
        "getSelectThums",
        "getInfo id",
        "getInfos where order from count override",
        "find key",
        "exec mv player start",
        "execBookmark id player",
        "deleteBookmark id",
        "scrollTo mv",
        "focusThum mv",
        "selectThum mv sel",
        "sort pri",
        "addTag mv tag",
        "removeTag mv tag",
        "flipTag mv tag",
        "addScore mv add",
        "modifyField mv field value",
        "addPath path sub",
        "addWhere where",
        "addOrder order override",
        "addFilter filter",
        "removeFilter filter",
        "clearFilter",
        "updateInfo mv",
        "changeSkin name",
        "changeExtension name",
        "switchDB name new",
        "writeProfile key value",
        "getProfile key def",
        "getDBName",
        "getAppDir",
        "getThumDir",
        "getSkinName",
        "getExtensionName",
        "getArgv id",
        "getFindInfo",
        "getWatchList",
        "getFileList dir filter",
        "showTextMenu text",
        "appCmd id",
        "switchKey name",
        "trace text type",
        "getBookmarks where order from count override",
        "getRelation text order limit",
        "update from count param",
        "copy mv dir msg",
        "move mv dir msg",
        "showContextMenu mv",
        "scrollSetting type id",
        "thumSetting w h c r",
        "writeFile name line truncate",
        "readFile name",
        "deleteFile name",
        "checkFile path",
        "execFile name player",
        "imageBox src",
        "infoBar text hide",
        "execScript script",
        "registCmd title prompt",
        "userCmd prompt=",
    };
    const auto table = ScriptCommandTable();
    // The sizes must agree before the loop, which uses the table's index to read from rows.
    ASSERT_EQ(std::size(rows), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string row(table[i].name);
        for (const ScriptKeyRow& key : table[i].keys) {
            row += " " + std::string(key.name);
            if (key.defaultValue != nullptr)
                row += "=" + std::string(key.defaultValue);
        }
        EXPECT_EQ(row, rows[i]);
    }
}

// The whole name has to match: "getInf" finds nothing, "getInfos" is not taken for getInfo, and a
// blank at either end spoils the match. The row found carries the table's own spelling, whatever
// the case of the request.
TEST(ScriptCommandTable, FindsNamesWithoutRegardToAsciiCase)
{
    struct Case {
        const char* name;
        const char* found;   // null: no command
    };
    const Case cases[] = {
        {"getInfo", "getInfo"}, {"getinfo", "getInfo"}, {"GETINFO", "getInfo"}, {"getInfo ", nullptr},
        {" getInfo", nullptr},  {"getInf", nullptr},    {"", nullptr},          {"USERCMD", "userCmd"},
        {"getInfos", "getInfos"}, {"gEtDbNaMe", "getDBName"},
    };
    for (const Case& c : cases) {
        const ScriptCommandRow* command = FindScriptCommand(c.name);
        // A null row is turned into "(none)", so that both sides compare as text and a failed
        // lookup is never dereferenced.
        EXPECT_EQ(command == nullptr ? std::string("(none)") : std::string(command->name),
                  c.found == nullptr ? "(none)" : c.found)
            << '"' << c.name << '"';
    }
}

// Leading white space is skipped, one sign may follow, and digits are read up to the first other
// character. "0x10" therefore gives 0, "1e3" gives 1, and " - 4" gives 0 because a blank follows
// the sign. Text without digits counts as 0 and is no error.
TEST(ScriptCommandTable, ReadsIntegersByTheDecimalRuleAndClamps)
{
    struct Case {
        const char* text;
        int value;
    };
    // The limits are tried exactly and one beyond: 2147483647 stays as it is, while 2147483648
    // becomes INT_MAX. The 23-digit values make sure that clamping also holds far outside the
    // range of any built-in integer.
    const Case cases[] = {
        {"12", 12},           {"  -7x", -7},          {"+3", 3},           {"\t\n 5", 5},
        {"", 0},              {"abc", 0},             {"-", 0},            {"0x10", 0},
        {"1e3", 1},           {" - 4", 0},            {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN}, {"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadScriptInteger(c.text), c.value) << '"' << c.text << '"';
}

// One ScriptArgs object serves all the reads, so each Read has to replace what the one before it
// left.
TEST(ScriptCommandTable, StopsAtTheFirstMissingRequiredKeyAndTakesDefaults)
{
    const ScriptCommandRow& getTimecode = *FindScriptCommand("getTimecode");
    ScriptArgs args;
    ASSERT_TRUE(args.Read(getTimecode, {{"img", "a"}}));
    EXPECT_EQ(args.Text("img"), "a");
    EXPECT_EQ(args.Int("x"), -1);
    EXPECT_EQ(args.Int("y"), -1);
    // An empty value still counts as given, so Read succeeds. The " 3" takes the place of the
    // default -1, and its leading blank is skipped.
    ASSERT_TRUE(args.Read(getTimecode, {{"img", ""}, {"x", " 3"}}));
    EXPECT_EQ(args.Int("x"), 3);
    // Values for the optional x and y do not make up for the missing img.
    EXPECT_FALSE(args.Read(getTimecode, {{"x", "1"}, {"y", "2"}}));

    const ScriptCommandRow& selectThum = *FindScriptCommand("selectThum");
    EXPECT_FALSE(args.Read(selectThum, {{"mv", "1"}}));
    ASSERT_TRUE(args.Read(selectThum, {{"mv", "1"}, {"sel", "-2"}}));
    // A flag is true for any integer other than 0, negative ones included. "0.9" is false because
    // reading stops at the point and leaves 0.
    EXPECT_TRUE(args.Flag("sel"));
    ASSERT_TRUE(args.Read(selectThum, {{"mv", "1"}, {"sel", "0.9"}}));
    EXPECT_FALSE(args.Flag("sel"));

    const ScriptCommandRow& userCmd = *FindScriptCommand("userCmd");
    // An empty map is enough when every key has a default, and also when the command has no keys
    // at all, as with getFindInfo below.
    ASSERT_TRUE(args.Read(userCmd, {}));
    EXPECT_EQ(args.Text("prompt"), "");
    EXPECT_TRUE(args.Read(*FindScriptCommand("getFindInfo"), {}));
}

TEST(RelationQuery, SplitsWordsAtSlashesAndTrimsBothBlanks)
{
    using Words = std::vector<std::string>;
    // Order and repeats are kept: the second "a" is not dropped.
    EXPECT_EQ(SplitRelationWords("a/b/a"), (Words{"a", "b", "a"}));
    // The bytes E3 80 80 are the ideographic space in UTF-8. It is trimmed together with ASCII
    // blanks, in any mix, but the blank inside "b c" stays.
    EXPECT_EQ(SplitRelationWords(" a \xE3\x80\x80/\xE3\x80\x80 b c"), (Words{"a", "b c"}));
    // Pieces that are empty after trimming are dropped, so a text of slashes and blanks gives no
    // words.
    EXPECT_EQ(SplitRelationWords("//  /\xE3\x80\x80"), Words{});
    EXPECT_EQ(SplitRelationWords(""), Words{});
    // A tab is not one of the trimmed blanks and stays part of the word.
    EXPECT_EQ(SplitRelationWords("\tx"), Words{"\tx"});
    // Without words there is no query, even though an order and a limit are given.
    EXPECT_EQ(BuildRelationQuery({}, "score", 5), "");
}

}  // namespace

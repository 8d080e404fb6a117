// The record queries (getInfo, getInfos, getBookmarks, getRelation) on a library
// made by the program and filled by sqlite3, checked against what sqlite3 finds.
#include "tests/skinhost/ScriptCommandFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// "id:offset" of every movie object or bookmark record in an answer, joined by ",".
std::string IdsAndOffsets(const std::string& answer)
{
    // Matches just an id directly followed by its offset, so other fields cannot slip in. Negative
    // numbers are accepted as well, and an answer without records gives an empty string.
    static const std::regex item("'id':'(-?\\d+)','offset':'(-?\\d+)'");
    std::string out;
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), item); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : ",") + (*it)[1].str() + ":" + (*it)[2].str();
    return out;
}

// The movie ids sqlite3 prints, as "id:offset" with offsets counted from `from`.
std::string Numbered(const std::string& printed, int from)
{
    // Each line has to end in a newline to count: "5\n6\n" counted from 0 becomes "5:0,6:1", and
    // empty output stays empty.
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
        out += (out.empty() ? "" : ",") + printed.substr(start, end - start) + ":" + std::to_string(from++);
    }
    return out;
}

TEST_F(ScriptCommandTest, GetInfoGivesThePlaceInTheResult)
{
    // Places count from 1, so movie 3 is at 1 and movie 1 at 2. A movie that exists but is not a
    // hit gets 0, while an unknown, negative or missing id gives an empty answer.
    SetHits({3, 1});
    EXPECT_EQ(IdsAndOffsets(Run("getInfo", {{"id", "3"}}).result), "3:1");
    EXPECT_EQ(IdsAndOffsets(Run("getInfo", {{"id", "1"}}).result), "1:2");
    EXPECT_EQ(IdsAndOffsets(Run("getInfo", {{"id", "2"}}).result), "2:0");
    EXPECT_EQ(Run("getInfo", {{"id", "99"}}).result, "");
    EXPECT_EQ(Run("getInfo", {{"id", "-5"}}).result, "");
    EXPECT_EQ(Run("getInfo", {}).result, "");
    // 0 is the focused movie; none focused finds nothing.
    EXPECT_EQ(Run("getInfo", {{"id", "0"}}).result, "");
    // Movie 8 is found through the focus even though it is not among the hits, hence offset 0.
    m_view->m_focusId = 8;
    EXPECT_EQ(IdsAndOffsets(Run("getInfo", {{"id", "0"}}).result), "8:0");
}

TEST_F(ScriptCommandTest, GetInfosReadsTheSkinsStatementOrTheSearch)
{
    // Override 1 runs the skin's own statement, 0 goes through the search. Offsets here count from
    // 0, unlike the place that getInfo gives.
    const CmdParams page = {{"where", ""}, {"order", ""}, {"from", "0"}, {"count", "2"}, {"override", "1"}};
    EXPECT_EQ(IdsAndOffsets(Run("getInfos", page).result), Numbered(Sql("SELECT movie_id FROM movie LIMIT 2;"), 0));

    CmdParams search = page;
    search["override"] = "0";
    // The doubled quote is SQL for a single one, so the pattern finds "it's". Scores of 50 and up
    // are movies 5 to 8, and movie 8, which meets both conditions, appears once.
    search["where"] = "score >= 50 OR movie_name LIKE '%''%'";
    // A count of -1 means no limit, whereas 0 further down gives an empty list.
    search["count"] = "-1";
    const std::string expected
        = Numbered(Sql("SELECT movie_id FROM movie WHERE score >= 50 OR movie_name LIKE '%''%';"), 0);
    EXPECT_EQ(expected, "5:0,6:1,7:2,8:3");
    EXPECT_EQ(IdsAndOffsets(Run("getInfos", search).result), expected);

    // Descending ids run 8, 7, 6, 5; skipping two leaves 6 and 5. Their offsets 2 and 3 count from
    // the start of the whole result, not of the window, and a count beyond the end is cut short.
    CmdParams window = search;
    window["from"] = "2";
    window["count"] = "5";
    window["order"] = "movie_id DESC";
    EXPECT_EQ(IdsAndOffsets(Run("getInfos", window).result), "6:2,5:3");

    search["count"] = "0";
    EXPECT_EQ(Run("getInfos", search).result, "[]");
    // The duplicate search (every movie here has the same empty hash) keeps its page.
    m_frame->findText = "{::duplication}";
    search["count"] = "2";
    search["where"] = "";
    // Compares lengths only, which proves that two records came back with one-digit ids and
    // offsets but leaves open which movies they are.
    EXPECT_EQ(IdsAndOffsets(Run("getInfos", search).result).size(), std::string("1:0,2:1").size());
    // Returns to the ordinary search, so the last query can be compared with the first result.
    m_frame->findText.clear();
    search["where"] = "score >= 50 OR movie_name LIKE '%''%'";
    search["count"] = "99999999999999999999";   // clamped, no limit in effect
    EXPECT_EQ(IdsAndOffsets(Run("getInfos", search).result), expected);
}

// Puts a second statement behind the condition and then behind the order, in both override modes.
// The count is read by the separate sqlite3 process, so it shows what is really in the file: all
// eight movies.
TEST_F(ScriptCommandTest, GetInfosRunsNothingAfterTheFirstStatement)
{
    for (const char* replace : {"1", "0"}) {
        Run("getInfos",
            {{"where", "1; DELETE FROM movie"}, {"order", ""}, {"from", "0"}, {"count", "2"}, {"override", replace}});
        Run("getInfos",
            {{"where", "1"}, {"order", "movie_id; DELETE FROM movie"}, {"from", "0"}, {"count", "2"},
             {"override", replace}});
        EXPECT_EQ(Sql("SELECT count(*) FROM movie;"), "8\n") << replace;
    }
}

// A skin evaluates the answer, so a failed statement still has to give a readable empty list. The
// reason goes to standard output, which is captured to check that it names the bad column.
TEST_F(ScriptCommandTest, AnInvalidConditionAnswersTheEmptyListAndSaysWhy)
{
    for (const char* replace : {"1", "0"}) {
        testing::internal::CaptureStdout();
        const CommandAnswer answer = Run(
            "getInfos", {{"where", "no_such_column = 1"}, {"order", ""}, {"from", "0"}, {"count", "5"},
                         {"override", replace}});
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer.result, "[]");
        EXPECT_NE(printed.find("no_such_column"), std::string::npos) << printed;
    }
    // An order that does not parse must take the same path as a bad condition.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("getInfos", {{"where", ""}, {"order", "((("}, {"from", "0"}, {"count", "5"}, {"override", "1"}})
                  .result,
              "[]");
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScriptCommandTest, GetBookmarksWritesRecordsByteForByte)
{
    // This label puts bookmark 1, registered on 2024-02-03, ahead of bookmark 2, registered on
    // 2024-03-03.
    m_frame->sortText = "登録(古い順)";
    const std::string folder = m_data.file("bookmark");
    // The stored path is relative and gets joined to the bookmark folder. Only the last extension
    // is split off, so "xax.mp4.12.jpg" has the title "xax.mp4.12", and an empty tag field gives
    // an empty list.
    const std::string first = "{\t\t\t\t\t\t'id':'1','offset':'0',\t\t\t\t\t\t'drive':'','dir':'" + folder
        + "/','title':'xax.mp4.12','ext':'.jpg','tags':[],\t\t\t\t\t\t'viewCount':'0',"
          "'fileDate':'2024-02-02 11:00:00','accessDate':'2024-02-01 10:00:00',"
          "'registDate':'2024-02-03 12:00:00'\t\t\t\t\t}";
    // The stored tags begin and end with a line break, yet just two tags come out, with no empty
    // ones. The tab inside the second stays as it is and its quote is escaped. The subfolder moves
    // into dir.
    const std::string second = "{\t\t\t\t\t\t'id':'2','offset':'1',\t\t\t\t\t\t'drive':'','dir':'" + folder
        + "/sub dir/','title':'yby it\\'s','ext':'.jpg','tags':[\"red\", \"blue\t\\'q\"],\t\t\t\t\t\t"
          "'viewCount':'3','fileDate':'2024-03-02 11:00:00','accessDate':'2024-03-01 10:00:00',"
          "'registDate':'2024-03-03 12:00:00'\t\t\t\t\t}";
    const CmdParams search = {{"where", ""}, {"order", ""}, {"from", "0"}, {"count", "10"}, {"override", "0"}};
    EXPECT_EQ(Run("getBookmarks", search).result, "[" + first + "," + second + "]");

    // Mode 2: the rows of mode 0, ordered only by the skin's order.
    CmdParams reordered = search;
    reordered["override"] = "2";
    // The frame's sort label would put bookmark 1 first; the skin's order wins and the offsets are
    // numbered anew.
    reordered["order"] = "movie_id DESC";
    EXPECT_EQ(IdsAndOffsets(Run("getBookmarks", reordered).result), "2:0,1:1");
    reordered["where"] = "view_count = 3";
    EXPECT_EQ(IdsAndOffsets(Run("getBookmarks", reordered).result), "2:0");
    // Without an order it is the search's rows unordered, never a failed statement.
    reordered["where"] = "";
    reordered["order"] = "";
    // The two records may come in either order, so only the total length is compared, which is the
    // same both ways.
    EXPECT_EQ(Run("getBookmarks", reordered).result.size(), ("[" + first + "," + second + "]").size());

    // A search without any ordering stays as built.
    m_frame->sortText.clear();
    reordered["order"] = "";
    EXPECT_EQ(IdsAndOffsets(Run("getBookmarks", reordered).result), "1:0,2:1");

    CmdParams own = search;
    // Override 1 uses the skin's condition and order alone. Bookmark 2 comes first and is skipped
    // by from 1, which leaves bookmark 1 at offset 1.
    own["override"] = "1";
    own["where"] = "movie_id > 0";
    own["order"] = "movie_id DESC";
    own["from"] = "1";
    EXPECT_EQ(IdsAndOffsets(Run("getBookmarks", own).result), "1:1");
}

// The score is written in the offset field, so IdsAndOffsets yields "id:score" here. The expected
// values fit a first word worth 2 and later words worth 1, with repeats adding up: in "a/b/a", a
// counts 2 + 1 = 3 and b counts 1, so "axb" gets 4, "xax" 3 and "yby" 1.
TEST_F(ScriptCommandTest, GetRelationScoresNamesByTheirWords)
{
    struct Case {
        const char* text;
        const char* order;
        const char* limit;
        const char* expected;   // "id:score", best first
    };
    // Words are split at "/" and trimmed, including the full-width space U+3000. The characters %
    // and _ match literally, so "50%" misses "500 offers" and "a_b" misses "axb". Equal scores
    // follow the given order, and a limit of -1 returns all matches.
    const Case cases[] = {
        {"a/b/a", "movie_id", "10", "6:4,7:4,1:3,2:1"},
        {"a/b/a", "movie_id DESC", "2", "7:4,6:4"},
        {" b \xE3\x80\x80/\xE3\x80\x80x", "movie_id", "-1", "7:3,2:2,6:2,1:1"},
        {"it's", "movie_id", "10", "8:2"},
        {"50%", "movie_id", "10", "4:2"},
        {"a_b", "movie_id", "10", "6:2"},
        {"\\", "movie_id", "10", ""},
        {"*", "movie_id", "10", ""},
        {"zzz/nothing", "", "10", "3:2"},
    };
    for (const Case& c : cases) {
        const std::string answer
            = Run("getRelation", {{"text", c.text}, {"order", c.order}, {"limit", c.limit}}).result;
        const std::string expected = c.expected;
        EXPECT_EQ(IdsAndOffsets(answer), expected) << c.text << " / " << c.order;
        if (expected.empty()) {
            // No match must still be a list that the page can evaluate, which the id comparison
            // alone would not show.
            EXPECT_EQ(answer, "[]") << c.text;
        }
    }
    // An empty order orders by the score alone.
    const std::string unordered
        = IdsAndOffsets(Run("getRelation", {{"text", "a/b/a"}, {"order", ""}, {"limit", "10"}}).result);
    // Movies 6 and 7 tie at 4, and without an order either may come first.
    EXPECT_TRUE(unordered == "6:4,7:4,1:3,2:1" || unordered == "7:4,6:4,1:3,2:1") << unordered;
    // Text that holds no words after splitting and trimming finds nothing rather than everything.
    for (const char* empty : {"", "/", " / \xE3\x80\x80 /"})
        EXPECT_EQ(Run("getRelation", {{"text", empty}, {"order", "movie_id"}, {"limit", "10"}}).result, "[]");
    EXPECT_EQ(Run("getRelation", {{"text", "a"}, {"order", "movie_id"}, {"limit", "0"}}).result, "[]");
}

}  // namespace

namespace {

TEST_F(ScriptCommandTest, EveryAnswerKindEvaluatesInThePage)
{
    // Movie 1 is second among the hits, which is why info.offset reads 2 below.
    SetHits({2, 1});
    m_view->m_bMultiSelect = true;
    m_view->m_selection.Reset(9);
    // Set in descending order on purpose: the answer lists the ids ascending, as 3 and 7.
    m_view->m_selection.Set(7, true);
    m_view->m_selection.Set(3, true);
    m_doc->AddFilter("it's");
    // The backslash and the quotes here and in the find text have to survive escaping in the
    // answer and evaluation in the page.
    m_doc->m_strScriptWhere = "movie_name <> 'a\\b'";
    m_frame->findText = "x \"y\"";
    m_frame->sortText = "登録(古い順)";
    // Each line evaluates one answer the way skins read them and gives what it found.
    const std::string script =
        "function read(r) { return eval('(' + r + ')'); }\n"
        "var infos = read(window.external.execCmd('getInfos?where=&order=movie_id&from=0&count=2&override=1'));\n"
        "var info = read(window.external.execCmd('getInfo?id=1'));\n"
        "var marks = read(window.external.execCmd('getBookmarks?where=&order=movie_id&from=0&count=5&override=1'));\n"
        "var related = read(window.external.execCmd('getRelation?text=it\\'s&order=&limit=5'));\n"
        "var findInfo = read(window.external.execCmd('getFindInfo?'));\n"
        "var ids = read(window.external.execCmd('getSelectThums?'));\n"
        "[infos.length, infos[0].id, infos[1].offset, infos[1].title, info.offset, marks.length, marks[1].title,\n"
        " marks[1].tags.join('|'), marks[1].dir.slice(-9), marks[0].tags.length, related[0].title, related[0].offset,\n"
        " findInfo.find, findInfo.sort.join('|'), findInfo.filter.join('|'), findInfo.where, ids.join('|'),\n"
        " typeof ids[0]].join(';')";
    // The parentheses in read make an answer starting with a brace evaluate as an object, not a
    // block. Offsets differ by command: infos[1].offset is 1, counted from 0, info.offset is 2,
    // counted from 1, and related[0].offset is the score 2. The "|" after the sort label comes
    // from the empty script order, which is still listed, and the last value shows that ids arrive
    // as numbers, not strings.
    EXPECT_EQ(Eval(*m_view, script).toString().toStdString(),
              "2;1;1;yby;2;2;yby it's;red|blue\t'q;/sub dir/;0;it's;2;x \"y\";登録(古い順)|;it's;movie_name <> 'a\\b';3|7;number");
}

}  // namespace

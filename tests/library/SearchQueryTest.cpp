/*
 * Checks how a search is turned into SQL by comparing the text of conditions, orders and whole
 * statements, without running them. ParseFindText turns terms into LIKE conditions,
 * GetFilterCondition does so for a list of filters, and SortLabelToOrderBy maps a label to its
 * columns. BuildSearchQuery joins such pieces with the script's conditions and orders. TermFormat
 * pins the exact text of a term, so later tests can build their expectations with Plain or with
 * ParseFindText itself.
 */
#include "library/search/SearchQuery.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The conditions of one term, written out in full so that a change of the
// builder's constants cannot change the expectation with it.
const std::string kText =
    "(movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || album || writer)";

// The condition expected for a plain term. It matches anywhere in the joined text columns, but in
// tag only between two line breaks, so "ab" finds the title "cab" but not the tag "cab". The term
// is inserted unescaped, so pass none with a quote, backslash, '%' or '_'.
std::string Plain(const std::string& t)
{
    return "(" + kText + " LIKE '%" + t + "%' ESCAPE '\\' OR tag LIKE '%\r\n" + t + "\r\n%' ESCAPE '\\')";
}

// Leaves filters and script fields at their defaults, so a test sets just the inputs it is about.
SearchInputs Find(std::string text, std::string sort = {})
{
    SearchInputs in;
    in.findText = std::move(text);
    in.sortText = std::move(sort);
    return in;
}

struct GoldenCase {
    std::string findText;
    std::string condition;
};

class TermFormat : public ::testing::TestWithParam<GoldenCase> {};

// '*' becomes '%' and '?' becomes '_'. A term with either loses the outer '%', so "ab*c?" has to
// fit the whole text instead of a part of it. A leading '-' negates both halves and joins them
// with AND, since the term must be missing from the text and from the tags; a leading '!' leaves
// just the tag half.
TEST_P(TermFormat, WritesTheTermByteForByte)
{
    EXPECT_EQ(ParseFindText(GetParam().findText), GetParam().condition);
}

INSTANTIATE_TEST_SUITE_P(
    SixFormats, TermFormat,
    ::testing::Values(
        GoldenCase{"abc",
                   "((movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || "
                   "album || writer) LIKE '%abc%' ESCAPE '\\' OR tag LIKE '%\r\nabc\r\n%' ESCAPE '\\')"},
        GoldenCase{"ab*c?",
                   "((movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || "
                   "album || writer) LIKE 'ab%c_' ESCAPE '\\' OR tag LIKE '\r\nab%c_\r\n' ESCAPE '\\')"},
        GoldenCase{"-abc",
                   "((movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || "
                   "album || writer) NOT LIKE '%abc%' ESCAPE '\\' AND tag NOT LIKE '%\r\nabc\r\n%' ESCAPE '\\')"},
        GoldenCase{"-abc*",
                   "((movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || "
                   "album || writer) NOT LIKE 'abc%' ESCAPE '\\' AND tag NOT LIKE '\r\nabc%\r\n' ESCAPE '\\')"},
        GoldenCase{"!タグ", "(tag LIKE '%\r\nタグ\r\n%' ESCAPE '\\')"},
        GoldenCase{"!?タグ*", "(tag LIKE '\r\n_タグ%\r\n' ESCAPE '\\')"},
        // Quotes are doubled and LIKE's own characters escaped: no text can
        // leave the literal.
        GoldenCase{"it's_50%\\", "(" + kText + " LIKE '%it''s\\_50\\%\\\\%' ESCAPE '\\' OR tag LIKE '%\r\n"
                                 "it''s\\_50\\%\\\\\r\n%' ESCAPE '\\')"}));

struct SameCase {
    std::string text;
    std::string sameAs;
};

class SameCondition : public ::testing::TestWithParam<SameCase> {};

// Compares two parses with each other, so a row states a grammar rule and not the SQL. For
// example, "a - or b or c d" drops the first "or" along with the lone '-', then groups b with c: a
// AND (b OR c) AND d.
TEST_P(SameCondition, GivesTheConditionOfItsEquivalent)
{
    EXPECT_EQ(ParseFindText(GetParam().text), ParseFindText(GetParam().sameAs));
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, SameCondition,
    ::testing::Values(SameCase{"a - b", "a b"}, SameCase{"a ! b", "a b"},
                      // A lone operator joins nothing: the term before it stays out
                      // of the "or" after it, and it opens no group of its own.
                      SameCase{"clip - or pic", "clip pic"}, SameCase{"clip ! OR pic", "clip pic"},
                      SameCase{"a - or b or c d", "a b or c d"}, SameCase{"a or - b", "a or b"},
                      SameCase{"a or - or b", "a or b"}, SameCase{"a - or", "a"}, SameCase{"a ! OR", "a"},
                      SameCase{"- or a", "a"}, SameCase{"a - or - or", "a"},
                      SameCase{"!\"a b\"", "\"a b\""}, SameCase{"ab\"cd\"", "ab cd"},
                      SameCase{"\"abc def", "\"abc def\""}, SameCase{"a OR b", "a or b"},
                      SameCase{"  a\t\r\nb\xE3\x80\x80", "a b"}, SameCase{"a or or b", "a or b"},
                      SameCase{"\"a b\" ", "\"a b\""}));

// The parentheses are needed because AND binds tighter than OR in SQL: without them "a or b c"
// would mean a, or both b and c. A trailing "or" has already opened its group and leaves it with
// one term, while a leading one is dropped without a trace. Quotes turn the word "or" into a
// search term.
TEST(ParseFindText, GroupsTermsJoinedByOr)
{
    const std::string p = Plain("a"), q = Plain("b"), r = Plain("c");
    EXPECT_EQ(ParseFindText("a b"), p + " AND " + q);
    EXPECT_EQ(ParseFindText("a or b c"), "(" + p + " OR " + q + ") AND " + r);
    EXPECT_EQ(ParseFindText("a b OR c"), p + " AND (" + q + " OR " + r + ")");
    EXPECT_EQ(ParseFindText("a or"), "(" + p + ")");
    EXPECT_EQ(ParseFindText("or a"), p);
    EXPECT_EQ(ParseFindText("\"or\""), Plain("or"));
    EXPECT_EQ(ParseFindText("a \"or\" b"), p + " AND " + Plain("or") + " AND " + q);
}

// Unlike '!', which has no effect before a phrase, '-' applies to the phrase as a whole. The blank
// inside stays part of both patterns.
TEST(ParseFindText, TakesAMinusBeforeAPhraseAsOneNotTerm)
{
    EXPECT_EQ(ParseFindText("-\"a b\""), "(" + kText + " NOT LIKE '%a b%' ESCAPE '\\' AND tag NOT LIKE '%\r\na b\r\n%' "
                                         "ESCAPE '\\')");
}

// An empty result means no condition, which lets BuildSearchQuery leave out WHERE.
TEST(ParseFindText, GivesNothingForTextWithoutTerms)
{
    for (const char* text : {"", "   ", "-", "!", "or", "OR or", "- ! or", "\xE3\x80\x80"})
        EXPECT_EQ(ParseFindText(text), "") << text;
}

// Both braces are needed for the text to be kept as it is; an unclosed one is treated as ordinary
// text.
TEST(NormalizeFindText, TurnsIdeographicBlanksIntoBlanksUnlessBraced)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the 'b'
    // would become part of it.
    EXPECT_EQ(NormalizeFindText("a\xE3\x80\x80" "b　c"), "a b c");
    EXPECT_EQ(NormalizeFindText("{a　b}"), "{a　b}");
    EXPECT_EQ(NormalizeFindText("{a　b"), "{a b");
}

// Looking up each label must give that entry's own order. The set drops duplicates, so its size
// counts distinct labels, and the indexed checks pin positions in the list, so moving an entry
// there breaks them.
TEST(SortLabels, ListTheTwentyNineLabelsOnceEach)
{
    std::set<std::string_view> labels;
    for (const SortLabel& entry : kSortLabels) {
        labels.insert(entry.label);
        EXPECT_EQ(SortLabelToOrderBy(entry.label), entry.orderBy);
    }
    EXPECT_EQ(labels.size(), 29u);
    EXPECT_EQ(kSortLabels.front().label, "アクセス(新しい順)");
    EXPECT_EQ(kSortLabels[4].label, "スター数(多い順)");
    EXPECT_EQ(kSortLabels[22].label, "コメント１(昇順)");
    EXPECT_EQ(kSortLabels.back().label, "ランダム");
}

// Text in braces is used as the column list itself; other text must equal a label exactly, or it
// gives an empty order and never reaches the SQL.
TEST(SortLabelToOrderBy, TakesBracedListsAndRefusesUnknownLabels)
{
    EXPECT_EQ(SortLabelToOrderBy("{score}"), "score");
    EXPECT_EQ(SortLabelToOrderBy("{{}}"), "");
    EXPECT_EQ(SortLabelToOrderBy(""), "");
    EXPECT_EQ(SortLabelToOrderBy("コメント1(昇順)"), "");  // half-width digit
    EXPECT_EQ(SortLabelToOrderBy("score; DROP TABLE movie"), "");
}

TEST(BuildSearchQuery, WritesTheGoldenStatements)
{
    EXPECT_EQ(BuildSearchQuery(Find("", "アクセス(新しい順)"), "movie_id"),
              "SELECT movie_id FROM movie ORDER BY last_date DESC");

    // This order sorts by columns that the table lacks, so the select list has to compute them.
    // LIKE yields 1 or 0, so star5 DESC puts the five-star rows first. A doubled '%' matches the
    // same as a single one.
    EXPECT_EQ(BuildSearchQuery(Find("", "スター数(多い順)"), "movie_id"),
              "SELECT movie_id, tag LIKE '%%\r\n★★★★★\r\n%%' ESCAPE '\\' AS star5, "
              "tag LIKE '%%\r\n★★★★\r\n%%' ESCAPE '\\' AS star4, "
              "tag LIKE '%%\r\n★★★\r\n%%' ESCAPE '\\' AS star3, "
              "tag LIKE '%%\r\n★★\r\n%%' ESCAPE '\\' AS star2, "
              "tag LIKE '%%\r\n★\r\n%%' ESCAPE '\\' AS star1 FROM movie "
              "ORDER BY star5 DESC, star4 DESC, star3 DESC, star2 DESC, star1 DESC, last_date DESC");

    // The duplicate search is a fixed statement in which only the table varies: the columns,
    // filter, script condition, sort label and both extra arguments set here leave no mark on it.
    SearchInputs dup = Find("{::Duplication}", "スコア(高い順)");
    dup.filters = {"x"};
    dup.scriptWhere = "score > 1";
    EXPECT_EQ(BuildSearchQuery(dup, "movie_id", "1", "kana", "bookmark"),
              "SELECT * FROM bookmark WHERE hash IN (SELECT hash FROM movie GROUP BY hash HAVING count(hash) > 1 ) "
              "ORDER BY movie_size DESC, movie_length DESC, hash;");
}

// The order is find text, filters, script condition, then the extra condition. Each has its own
// parentheses, so an OR inside one cannot spread to the next. Among the filters the braced one
// moves to the front, although it is listed second. Empty columns select '*'.
TEST(BuildSearchQuery, JoinsConditionsInTheirOrder)
{
    SearchInputs in = Find("a", "アクセス(古い順)");
    in.filters = {"b", "{score > 3}"};
    in.scriptWhere = "view_count = 0";
    EXPECT_EQ(BuildSearchQuery(in, {}, "movie_id < 9", "movie_id"),
              "SELECT * FROM movie WHERE (" + Plain("a") + ") AND (( score > 3) AND " + Plain("b")
                  + ") AND (view_count = 0) AND (movie_id < 9) ORDER BY last_date, movie_id");
}

// The braces are stripped and the rest becomes the condition unparsed. When nothing remains, WHERE
// is left out too.
TEST(BuildSearchQuery, TakesARawConditionFromBraces)
{
    EXPECT_EQ(BuildSearchQuery(Find("{movie_size > 1000}"), "movie_id"),
              "SELECT movie_id FROM movie WHERE (movie_size > 1000)");
    EXPECT_EQ(BuildSearchQuery(Find("{}"), "movie_id"), "SELECT movie_id FROM movie");
    EXPECT_EQ(BuildSearchQuery(Find("{{}}"), "movie_id"), "SELECT movie_id FROM movie");
}

struct OrderCase {
    std::string sortText;
    std::string scriptOrder;
    std::string extraOrder;
    std::string orderBy;  // what follows the table name
};

class Ordering : public ::testing::TestWithParam<OrderCase> {};

// The sort text comes first, then the script's order, then the extra order. A script order
// starting with '#' replaces the sort text, and a bare '#' just removes it. An unknown label adds
// nothing, not even a comma. Without '#', last_date can appear twice, as the sort and as the tail
// of the score label.
TEST_P(Ordering, JoinsTheOrdersThatAreNotEmpty)
{
    SearchInputs in = Find("", GetParam().sortText);
    in.scriptOrder = GetParam().scriptOrder;
    EXPECT_EQ(BuildSearchQuery(in, "movie_id", {}, GetParam().extraOrder), "SELECT movie_id FROM movie" + GetParam().orderBy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    ::testing::Values(OrderCase{"アクセス(古い順)", "#{random()}", "", " ORDER BY random()"},
                      OrderCase{"アクセス(古い順)", "##スコア(高い順)", "", " ORDER BY score DESC, last_date DESC"},
                      OrderCase{"アクセス(古い順)", "スコア(高い順)", "",
                                " ORDER BY last_date, score DESC, last_date DESC"},
                      OrderCase{"不明", "スコア(高い順)", "", " ORDER BY score DESC, last_date DESC"},
                      OrderCase{"不明", "", "", ""}, OrderCase{"アクセス(古い順)", "#", "", ""},
                      OrderCase{"アクセス(古い順)", "#", "movie_id", " ORDER BY movie_id"},
                      OrderCase{"", "#不明", "kana", " ORDER BY kana"},
                      OrderCase{"{score}", "", "movie_id", " ORDER BY score, movie_id"}));

// The star columns must follow from the order finally used: here the sort text needs none, and the
// script's order brings them in.
TEST(BuildSearchQuery, AddsTheStarColumnsForASkinStarOrder)
{
    SearchInputs in = Find("", "アクセス(古い順)");
    in.scriptOrder = "#スター数(少ない順)";
    const std::string sql = BuildSearchQuery(in, "movie_id");
    EXPECT_NE(sql.find(" AS star1 FROM movie ORDER BY star1 DESC"), std::string::npos) << sql;
}

// The table name is written into the statement as text, so anything but the two exact names, even
// "Movie", gives no statement at all.
TEST(BuildSearchQuery, AcceptsOnlyTheTwoMovieTables)
{
    EXPECT_EQ(BuildSearchQuery(Find(""), "movie_id", {}, {}, "bookmark"), "SELECT movie_id FROM bookmark");
    EXPECT_EQ(BuildSearchQuery(Find(""), {}, {}, {}, "movie"), "SELECT * FROM movie");
    for (const char* table : {"tempTable", "Movie", "movie; DROP TABLE movie", "sqlite_master"})
        EXPECT_EQ(BuildSearchQuery(Find(""), {}, {}, {}, table), "") << table;
    EXPECT_EQ(BuildSearchQuery(Find("{::duplication}"), {}, {}, {}, "system"), "");
}

TEST(GetFilterCondition, ParsesPlainFiltersAsOneTextAfterTheBracedOnes)
{
    SearchInputs in;
    in.filters = {"x", "y"};
    EXPECT_EQ(GetFilterCondition(in), ParseFindText("x y"));
    // The plain filters are joined with blanks before parsing, so the "or" ending one filter links
    // it to the next: "x or" and "y" become one group. The empty braces add neither a condition
    // nor an AND.
    in.filters = {"x or", "y", "{score > 3}", "{}"};
    EXPECT_EQ(GetFilterCondition(in), "( score > 3) AND " + ParseFindText("x or y"));
    in.filters = {"{score > 3}"};
    EXPECT_EQ(GetFilterCondition(in), "( score > 3)");
    // Filters are not normalised; the parser separates at the ideographic blank itself.
    in.filters = {"a　b"};
    EXPECT_EQ(GetFilterCondition(in), ParseFindText("a b"));
}

} // namespace

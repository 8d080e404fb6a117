// The search history on a real management file, with the clock set by the test.
#include "library/document/LocalClock.h"
#include "library/document/QuazelDoc.h"

#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A clock that shows whatever second the test sets.
class SetClock : public ILocalClock {
public:
    std::tm LocalNow() const override { return m_now; }
    // Clears the fields left from an earlier call first. tm_year counts from 1900 and tm_mon from
    // 0, so 124 and 4 read as May 2024.
    void Set(int hour, int minute, int second)
    {
        m_now = std::tm{};
        m_now.tm_year = 2024 - 1900;
        m_now.tm_mon = 4;
        m_now.tm_mday = 6;
        m_now.tm_hour = hour;
        m_now.tm_min = minute;
        m_now.tm_sec = second;
    }

private:
    std::tm m_now{};
};

class SearchHistoryTest : public LibraryFixture {
protected:
    // The library file has to exist before it is opened, and the document is made last; a failed
    // open ends SetUp before MakeDoc.
    void SetUp() override
    {
        m_path = m_tmp.file("history.qz");
        MakeLibrary(m_path);
        ASSERT_TRUE(m_app->OpenDatabase(m_path));
        MakeDoc();
    }

    // Searches `text` at 10:00:`second`.
    void Search(const std::string& text, int second)
    {
        m_clock.Set(10, 0, second);
        m_doc->AddSearchHistory(text, m_clock);
    }

    // Reads back one line per row with the columns joined by '|'. Ordering by find_id shows the
    // searches in the order they were recorded.
    std::string History() { return Sql(m_path, "SELECT find_text, find_date FROM history ORDER BY find_id;"); }
    std::string Facts() { return Sql(m_path, "SELECT * FROM findfact ORDER BY find_text;"); }

    std::string m_path;
    SetClock m_clock;
};

// The second search adds no row, leaves the count at 1 and keeps the first date, yet it still
// moves m_strSessionTime on to second 2.
TEST_F(SearchHistoryTest, RecordsARepeatedSearchOnce)
{
    Search("abc", 1);
    Search("abc", 2);
    EXPECT_EQ(History(), "abc|2024-05-06 10:00:01\n");
    EXPECT_EQ(Facts(), "abc|1|2024-05-06 10:00:01\n");
    EXPECT_EQ(m_doc->m_strSessionTime, "2024-05-06 10:00:02");
}

// A repeat is skipped only directly after the same text. Here "def" comes between, so "abc" gets a
// second row, its count becomes 2 and its date moves to second 3.
TEST_F(SearchHistoryTest, CountsASearchEachTimeItComesBack)
{
    Search("abc", 1);
    Search("def", 2);
    Search("abc", 3);
    EXPECT_EQ(History(), "abc|2024-05-06 10:00:01\ndef|2024-05-06 10:00:02\nabc|2024-05-06 10:00:03\n");
    EXPECT_EQ(Facts(), "abc|2|2024-05-06 10:00:03\ndef|1|2024-05-06 10:00:02\n");
}

TEST_F(SearchHistoryTest, RecordsNothingForBlanks)
{
    m_doc->m_strSessionTime = "before";
    Search(" \t\r\n ", 1);
    Search("", 2);
    EXPECT_EQ(History(), "");
    EXPECT_EQ(Facts(), "");
    EXPECT_EQ(m_doc->m_strSessionTime, "before");
}

// The skipping of a direct repeat does not reach searches that share a second: both are stored and
// counted.
TEST_F(SearchHistoryTest, RecordsTheSameTextTwiceWithinOneSecond)
{
    Search("abc", 5);
    Search("abc", 5);
    EXPECT_EQ(History(), "abc|2024-05-06 10:00:05\nabc|2024-05-06 10:00:05\n");
    EXPECT_EQ(Facts(), "abc|2|2024-05-06 10:00:05\n");
}

// Blanks are trimmed before the comparison, so "  it's " and "it's" are one search, while a change
// of case makes a new one. The upper-case text sorts first in the facts.
TEST_F(SearchHistoryTest, KeepsQuotesAndTrimsWhiteSpace)
{
    Search("  it's ", 1);
    Search("it's", 2);
    Search("It's", 3);
    EXPECT_EQ(History(), "it's|2024-05-06 10:00:01\nIt's|2024-05-06 10:00:03\n");
    EXPECT_EQ(Facts(), "It's|1|2024-05-06 10:00:03\nit's|1|2024-05-06 10:00:01\n");
}

} // namespace

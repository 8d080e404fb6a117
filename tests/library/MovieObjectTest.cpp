// The movie object a skin reads, the movie summary and the sheet path, on real
// management files; the object's script is checked by evaluating it with node.
#include "library/db/CppSQLite3Exception.h"
#include "library/search/FileUrl.h"
#include "library/document/MovieInfo.h"
#include "library/document/QuazelDoc.h"
#include "library/search/ScriptEscape.h"
#include "library/document/SelectionSource.h"
#include "library/search/ThumbnailPath.h"

#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// Reports a movie as selected when its id is in the set, so a test decides the selection by
// filling `ids`. The document takes it as a raw pointer in m_pSelection, so it must outlive that
// registration.
class SelectedIds : public ISelectionSource {
public:
    std::set<int> ids;
    bool IsMovieSelected(int movieId) const override { return ids.count(movieId) != 0; }
};

// Gives a test its own library file and a document with known sheet settings. Rows are written by
// Insert over a separate SQLite connection to that file and read back through the application's
// own connection, so what the tests see has passed through the real database.
class MovieObjectTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        // The library file has to exist before it can be opened, and the document before its
        // fields can be set, so these steps keep their order.
        m_path = m_tmp.file("movies.qz");
        MakeLibrary(m_path);
        ASSERT_TRUE(m_app->OpenDatabase(m_path));
        MakeDoc();
        // The "&" in the folder name is deliberate: a sheet address must carry it as "&amp;", and
        // with a plain name no test would notice the difference.
        m_doc->m_strThumbFolder = m_tmp.file("thum&more");
        // Four different numbers, so that swapped dimensions show up in a folder name such as
        // "160x120x3x2".
        m_doc->m_thumbWidth = 160;
        m_doc->m_thumbHeight = 120;
        m_doc->m_thumbColumns = 3;
        m_doc->m_thumbRows = 2;
    }

    // Rows go in through bound parameters, so any byte reaches the column as it is.
    void Insert(const std::vector<Columns>& rows)
    {
        // A second connection beside the one m_app holds. The unique_ptr closes it when an ASSERT
        // leaves the function early, too. Such an ASSERT ends just this helper, not the test that
        // called it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        // One transaction for the whole batch, so the rows are not committed one at a time; they
        // reach the other connection at COMMIT.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& row : rows) {
            std::string columns, marks;
            for (const auto& [column, value] : row) {
                columns += (columns.empty() ? "" : ", ") + column;
                marks += marks.empty() ? "?" : ", ?";
            }
            // Column names are pasted into the statement, while the values are bound to the "?"
            // marks. A row {movie_id, score} gives "(movie_id, score, last_date, ...) VALUES (?,
            // ?, '2024-05-06 07:08:09', ...)". The three dates are fixed here, so a row must not
            // name those columns itself, and it needs at least one column or the list would start
            // with a comma.
            const std::string sql = "INSERT INTO movie (" + columns + ", last_date, file_date, regist_date) VALUES ("
                + marks + ", '2024-05-06 07:08:09', '2024-01-02 03:04:05', '2023-12-31 23:59:59')";
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
            // SQLite numbers bound parameters from 1. The byte length is passed along, so the text
            // does not depend on a terminating zero.
            int index = 1;
            for (const auto& entry : row)
                sqlite3_bind_text(stmt, index++, entry.second.data(), static_cast<int>(entry.second.size()),
                                  SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(raw);
            // An unfinalized statement would make sqlite3_close refuse to close the connection.
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }

    // Movie 1 at "/data/v/Clip.MP4" with the given columns changed.
    void InsertClip(const Columns& changes)
    {
        Columns row = {{"movie_id", "1"}, {"movie_name", "clip"}, {"movie_path", "/data/v/Clip.MP4"},
                       {"hash", "0a1b2c3d"}};
        for (const auto& change : changes) {
            // A change to a default column replaces its value in place and other changes are
            // appended, so no default column is named twice in the INSERT.
            auto same = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == change.first; });
            if (same != row.end())
                same->second = change.second;
            else
                row.push_back(change);
        }
        Insert({row});
    }

    // The objects of the rows a statement gives, in order.
    std::vector<std::string> Objects(const std::string& sql, bool html, int width = 0, int height = 0,
                                     int columns = 0, int rows = 0)
    {
        // Offsets count from 1 in result order. A width, height, column or row count of 0 stands
        // for the document's own setting. A database error is recorded as a test failure and the
        // objects made so far are still returned, so callers check the count before they index.
        std::vector<std::string> objects;
        // Held over the whole loop, because the query keeps reading from the shared connection
        // while the objects are being formatted.
        DatabaseLockGuard lock(m_app->m_dbLock);
        try {
            int offset = 1;
            for (CppSQLite3Query q = m_app->m_db.ExecQuery(sql); !q.Eof(); q.NextRow())
                objects.push_back(m_doc->FormatMovieObject(q, offset++, html, width, height, columns, rows));
        } catch (const CppSQLite3Exception& e) {
            ADD_FAILURE() << e.ErrorMessage();
        }
        return objects;
    }

    // Reads a single movie with the document's sheet geometry. Its offset is 1 whatever the id,
    // and an id without a row gives an empty string, which then fails the caller's comparison.
    std::string Object(int id, bool html)
    {
        const std::vector<std::string> objects = Objects("SELECT * FROM movie WHERE movie_id = " + std::to_string(id), html);
        return objects.empty() ? std::string() : objects.front();
    }

    // The library file that both connections use: m_app opens it in SetUp, Insert opens it again
    // for writing.
    std::string m_path;
};

// Compares the whole object, tabs and commas included, so a change to the layout fails here even
// when the result would still be a valid script.
TEST_F(MovieObjectTest, FollowsTheTemplateByteForByte)
{
    // The text columns hold different values, so a value that lands under the wrong key is
    // noticed. The tag text has breaks at both ends and a doubled one in the middle, which must
    // not produce empty tags.
    Insert({{{"movie_id", "7"}, {"movie_name", "clip"}, {"movie_path", "/data/v/Clip.MP4"}, {"hash", "0a1b2c3d"},
             {"title", "T"}, {"artist", "Ar"}, {"album", "Al"}, {"grouping", "G"}, {"writer", "W"}, {"genre", "Ge"},
             {"track", "3"}, {"camera", "C"}, {"create_time", "2020"}, {"container", "MP4"}, {"video", "V"},
             {"audio", "A"}, {"extra", "E"}, {"kana", "くりっぷ"}, {"comment1", "c1"}, {"comment2", "c2"},
             {"comment3", "c3"}, {"score", "4"}, {"tag", "\r\nx\r\n\r\ny\r\n"}, {"movie_length", "3725"},
             {"movie_size", "1"}, {"view_count", "9"}}});
    // In the address "&" is written as "&amp;" and the "#" before the hash as "%23", since a bare
    // "#" would begin the URL's fragment and cut the file name short.
    const std::string thum = PathToFileUrl(m_tmp.path()) + "/thum&amp;more/160x120x3x2/Clip.%230a1b2c3d.jpg";
    // The length is in seconds: 3725 = 1 * 3600 + 2 * 60 + 5, shown as 01:02:05. The size is in
    // KB, so 1 reads "1.00KB". The extension is lower-cased from ".MP4", and 'exist' is 0 because
    // no file lies at that path.
    EXPECT_EQ(Object(7, true),
              "{\t\t\t'id':'7','offset':'1','thum':'" + thum + "',"
              "\t\t\t'drive':'','dir':'/data/v/','title':'Clip','ext':'.mp4',"
              "\t\t\t'orgTitle':'T','artist':'Ar','album':'Al','grouping':'G',"
              "\t\t\t'writer':'W','genre':'Ge','track':'3','camera':'C','createTime':'2020',"
              "\t\t\t'container':'MP4','video':'V','audio':'A','extra':'E',"
              "\t\t\t'kana':'くりっぷ','comments':['c1','c2','c3'],"
              "\t\t\t'select':'0','exist':'0','score':'4','tags':[\"x\", \"y\"],"
              "\t\t\t'len':'01:02:05','size':'1.00KB',"
              "\t\t\t'lenSec':'3725','sizeKb':'1',"
              "\t\t\t'viewCount':'9','fileDate':'2024-01-02 03:04:05','accessDate':'2024-05-06 07:08:09',"
              "'registDate':'2023-12-31 23:59:59'\t\t}");
}

// One input row with the fragment it must produce in both modes. The fragments are searched for
// inside the object, so they include the key and the closing quote or comma to pin the value's
// full extent.
struct TextCase {
    Columns row;
    std::string withHtml;     // a piece of the object with HTML text on
    std::string withoutHtml;  // the same piece with it off
};

// Runs the same test body over the TextCase table, on top of the library that the base fixture
// sets up anew for a case.
class MovieObjectText : public MovieObjectTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MovieObjectText, EscapesTextValues)
{
    // The row is laid over the default clip, so a case names just the columns it is about.
    InsertClip(GetParam().row);
    EXPECT_THAT(Object(1, true), HasSubstr(GetParam().withHtml));
    EXPECT_THAT(Object(1, false), HasSubstr(GetParam().withoutHtml));
}

// With HTML on, a CR LF pair becomes "<br>" and a space "&nbsp;", while a lone CR or LF stays a
// script escape in both modes. Lengths may pass 99 hours: 360000 / 3600 = 100. A negative length
// shows dashes but keeps its number in 'lenSec'. The largest size reads 8388608.00TB, which is
// 2^63 / 2^40, the figure for the largest 64-bit count of bytes rather than of KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovieObjectText,
    ::testing::Values(
        TextCase{{{"comment1", "Tom's list"}}, "'comments':['Tom\\'s&nbsp;list',", "'comments':['Tom\\'s list',"},
        TextCase{{{"comment1", "a\r\nb"}}, "'comments':['a<br>b',", "'comments':['a\\nb',"},
        TextCase{{{"comment1", "a\rb\nc"}}, "'comments':['a\\rb\\nc',", "'comments':['a\\rb\\nc',"},
        TextCase{{{"title", "<b>"}}, "'orgTitle':'&lt;b&gt;',", "'orgTitle':'<b>',"},
        TextCase{{{"tag", ""}}, "'tags':[],", "'tags':[],"},
        TextCase{{{"tag", "x\r\n\r\ny"}}, "'tags':[\"x\", \"y\"],", "'tags':[\"x\", \"y\"],"},
        TextCase{{{"tag", "\r\nb'c\r\n\ra b\n"}}, "'tags':[\"b\\'c\", \"a&nbsp;b\"],", "'tags':[\"b\\'c\", \"a b\"],"},
        TextCase{{{"movie_path", "/data/a b/Tom's.Mkv"}}, "'dir':'/data/a&nbsp;b/','title':'Tom\\'s','ext':'.mkv',",
                 "'dir':'/data/a b/','title':'Tom\\'s','ext':'.mkv',"},
        TextCase{{{"movie_path", "noext"}}, "'drive':'','dir':'','title':'noext','ext':'',",
                 "'drive':'','dir':'','title':'noext','ext':'',"},
        TextCase{{{"movie_size", "1"}, {"movie_length", "3725"}}, "'len':'01:02:05','size':'1.00KB',", "'lenSec':'3725','sizeKb':'1',"},
        TextCase{{{"movie_size", "0"}, {"movie_length", "360000"}}, "'len':'100:00:00','size':'0',", "'lenSec':'360000','sizeKb':'0',"},
        TextCase{{{"movie_length", "-1"}}, "'len':'--:--:--',", "'lenSec':'-1',"},
        TextCase{{{"movie_size", "9223372036854775807"}}, "'size':'8388608.00TB',", "'sizeKb':'9223372036854775807',"}));

// Texts of many kilobytes: the result list shows their first 64 KiB (whole
// characters) and says once in the log which row it cut; a script's own read
// gets every byte.
TEST_F(MovieObjectTest, ListShowsHugeTextsCutAndScriptsReadThemWhole)
{
    // ASCII text, so the cut falls exactly at 65536 bytes.
    const std::string comment(200000, 'c');
    std::string title;
    // The character takes 3 bytes in UTF-8, so the loop stops at 23334 of them, 70002 bytes. 65536
    // is not a multiple of 3, which puts the limit inside a character: 21845 * 3 = 65535 is the
    // last whole one.
    while (title.size() < 70000)
        title += "題";
    // 2 + 100000 + 2 + 5 + 2 = 100011 bytes, the number the warning reports: the stored column
    // counts, line breaks included, not the single tags.
    const std::string tags = "\r\n" + std::string(100000, 't') + "\r\nshort\r\n";
    // The artist text is exactly at the limit. It must come through without an ellipsis and stay
    // out of the warning.
    InsertClip({{"comment1", comment}, {"title", title}, {"tag", tags}, {"artist", std::string(65536, 'a')}});
    // Has to exist before the first read, since the warning is written while the object is made.
    LogCapture log;
    const std::string listed = Object(1, true);
    // A repeated list read of the same row, whose result is dropped: it must not add a second
    // warning.
    Object(1, true);
    const std::string read = Object(1, false);

    const std::string shownTitle = title.substr(0, 65535) + "…";  // 21845 whole characters
    EXPECT_THAT(listed, HasSubstr("'orgTitle':'" + shownTitle + "'"));
    EXPECT_THAT(listed, HasSubstr("'comments':['" + comment.substr(0, 65536) + "…','',''"));
    EXPECT_THAT(listed, HasSubstr("'artist':'" + std::string(65536, 'a') + "'"));
    // The limit applies to the stored column before it is split. The leading CR LF uses 2 of the
    // 65536 bytes, leaving 65534 for the first tag, and "short" lies beyond the cut.
    EXPECT_THAT(listed, HasSubstr("'tags':[\"" + std::string(65534, 't') + "…\"]"));
    EXPECT_THAT(read, HasSubstr("'orgTitle':'" + title + "'"));
    EXPECT_THAT(read, HasSubstr("'comments':['" + comment + "','',''"));
    EXPECT_THAT(read, HasSubstr("'tags':[\"" + std::string(100000, 't') + "\", \"short\"]"));
    // Comparing the full vector checks three things at once: one warning for two list reads, none
    // from the script's read, and the cut columns named with their uncut byte counts.
    EXPECT_EQ(log.Texts(LOG_WARNING),
              std::vector<std::string>{"ID 1 のテキストが長すぎるため、一覧には 65536 バイトまでを表示します: title (" +
                                       std::to_string(title.size()) + " バイト), comment1 (200000 バイト), tag (100011 "
                                       "バイト)"});
}

// The sheet is called "Clip" after the file in movie_path, not "clip" after movie_name.
TEST_F(MovieObjectTest, NamesTheSheetByTheTitleOnDiskWithAmpersandsAsEntities)
{
    InsertClip({});
    const std::string object = Object(1, true);
    EXPECT_THAT(object,
                HasSubstr("'thum':'" + PathToFileUrl(m_tmp.path()) + "/thum&amp;more/160x120x3x2/Clip.%230a1b2c3d.jpg'"));
    // Explicit sizes win over the document's, one by one.
    const std::vector<std::string> sized = Objects("SELECT * FROM movie", false, 80, 0, 1, 0);
    // Width 80 and column count 1 were given, height and rows were 0, so the folder combines them
    // with the document's 120 and 2 into 80x120x1x2. The "&amp;" is there with HTML off as well.
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_THAT(sized[0], HasSubstr("/thum&amp;more/80x120x1x2/Clip.%230a1b2c3d.jpg'"));
}

// Numbers come out as 0 and texts as empty strings, never as the word null. Even the id is 0: the
// statement selects m.*, so the 99 on the left side of the join does not reach the object.
TEST_F(MovieObjectTest, GivesEmptyTextsAndZerosForNullColumns)
{
    // A result row whose movie is gone: the join gives NULL in every column.
    const std::vector<std::string> objects =
        Objects("SELECT m.* FROM (SELECT 99 AS movie_id) AS t LEFT OUTER JOIN movie AS m ON t.movie_id = m.movie_id",
                false);
    ASSERT_EQ(objects.size(), 1u);
    const std::string& o = objects[0];
    // Without a hash there is no sheet name, and no sheet is shown.
    EXPECT_THAT(o, HasSubstr("{\t\t\t'id':'0','offset':'1','thum':'',\t\t\t'drive':'','dir':'','title':'','ext':'',"
                             "\t\t\t'orgTitle':'','artist':'','album':'',"));
    EXPECT_THAT(o, HasSubstr("'comments':['','',''],\t\t\t'select':'0','exist':'0','score':'0','tags':[],"
                             "\t\t\t'len':'00:00:00','size':'0',\t\t\t'lenSec':'0','sizeKb':'0',"
                             "\t\t\t'viewCount':'0','fileDate':'','accessDate':'','registDate':''\t\t}"));
}

TEST_F(MovieObjectTest, ShowsWhetherTheFileIsThere)
{
    // write() puts a real file on disk, while file() is used below just to form a path at which
    // nothing exists.
    const std::string present = m_tmp.write("there.mp4", "x");
    Insert({{{"movie_id", "1"}, {"movie_path", present}},
            {{"movie_id", "2"}, {"movie_path", m_tmp.file("gone.mp4")}},
            {{"movie_id", "3"}, {"movie_path", "::NOSUCHLABEL/v/a.mp4"}}});
    EXPECT_THAT(Object(1, false), HasSubstr("'exist':'1'"));
    EXPECT_THAT(Object(2, false), HasSubstr("'exist':'0'"));
    // A volume that is not mounted counts as present; its path is shown as stored.
    EXPECT_THAT(Object(3, false), HasSubstr("'drive':'::','dir':'NOSUCHLABEL/v/','title':'a','ext':'.mp4'"));
    EXPECT_THAT(Object(3, false), HasSubstr("'exist':'1'"));
    // With the check off, movie 2 is reported as present although its file is not there; the same
    // movie gave 0 a few lines above.
    m_doc->m_bCheckExist = false;
    EXPECT_THAT(Object(2, false), HasSubstr("'exist':'1'"));
}

// Covers three states: no source registered, a source that does not hold the movie, and one that
// does. Without a source the object must still be made, with 'select' at 0.
TEST_F(MovieObjectTest, ShowsTheSelectionOfTheRegisteredSource)
{
    Insert({{{"movie_id", "1"}}, {{"movie_id", "2"}}});
    EXPECT_THAT(Object(1, false), HasSubstr("'select':'0'"));
    SelectedIds selection;
    selection.ids = {2};
    // Movie 2 alone is in the set, so a result that ignored the id would fail for one of the two
    // movies.
    m_doc->m_pSelection = &selection;
    EXPECT_THAT(Object(1, false), HasSubstr("'select':'0'"));
    EXPECT_THAT(Object(2, false), HasSubstr("'select':'1'"));
    // The selection is a local that dies with the test body, while the document lives on in the
    // fixture; the pointer is cleared so it cannot dangle during teardown.
    m_doc->m_pSelection = nullptr;
}

// This is a path on disk, not an address, so "#", spaces and Japanese characters stay as they are.
// The hash keeps its letter case too, as "DEADBEEF" shows.
TEST_F(MovieObjectTest, MakesSheetPathsFromTheDocumentsGeometry)
{
    const std::string folder = m_doc->m_strThumbFolder;
    EXPECT_EQ(MakeThumbnailPath(*m_doc, "Clip", "0a1b2c3d"), folder + "/160x120x3x2/Clip.#0a1b2c3d.jpg");
    EXPECT_EQ(MakeThumbnailPath(*m_doc, "Clip", "0a1b2c3d", 80, 60, 1, 1), folder + "/80x60x1x1/Clip.#0a1b2c3d.jpg");
    // Zero and given values are mixed on purpose: 0, 60, 0, 1 takes 160 and 3 from the document
    // and gives 160x60x3x1.
    EXPECT_EQ(MakeThumbnailPath(*m_doc, "動画 a", "ffffffff", 0, 60, 0, 1), folder + "/160x60x3x1/動画 a.#ffffffff.jpg");
    // A folder that already ends in a slash must not get a second one.
    m_doc->m_strThumbFolder = "/srv/thum/";
    EXPECT_EQ(MakeThumbnailPath(*m_doc, "x", "DEADBEEF"), "/srv/thum/160x120x3x2/x.#DEADBEEF.jpg");
}

// The summary keeps the path as stored: the folder has no trailing slash, the extension no dot and
// its original case, unlike the 'dir' and 'ext' of the script object. The tag column also stays
// one raw text with its line breaks.
TEST_F(MovieObjectTest, SummarisesAMovieOrReportsItMissing)
{
    Insert({{{"movie_id", "5"}, {"movie_path", "/data/v/Clip.MP4"}, {"score", "3"}, {"tag", "\r\na\r\n"},
             {"hash", "0a1b2c3d"}}});
    MovieInfo info;
    ASSERT_TRUE(m_doc->GetMovieInfo(info, 5));
    EXPECT_EQ(info.m_movieId, 5);
    EXPECT_EQ(info.m_score, 3);
    EXPECT_EQ(info.m_path.folder, "/data/v");
    EXPECT_EQ(info.m_path.name, "Clip");
    EXPECT_EQ(info.m_path.extension, "MP4");
    EXPECT_EQ(info.m_strTag, "\r\na\r\n");
    EXPECT_EQ(info.m_strHash, "0a1b2c3d");

    // The same info still holds movie 5. A failed lookup has to clear it as well as return false,
    // or a caller would go on with the previous movie's data.
    EXPECT_FALSE(m_doc->GetMovieInfo(info, 6));
    EXPECT_EQ(info.m_movieId, 0);
    EXPECT_EQ(info.m_score, 0);
    EXPECT_EQ(info.m_path.GetFullPath(), "");
    EXPECT_EQ(info.m_strTag, "");
    EXPECT_EQ(info.m_strHash, "");
}

// Random texts built from everything that can break a script literal or a URL.
// None of them holds "/" or ".", so a piece of a file name never moves the
// split between folder, title and extension.
std::string RandomText(std::mt19937& random)
{
    // "&amp;" is among the pieces to show that text which already looks escaped is escaped again
    // and comes back unchanged. The multi-byte pieces would reveal an escape that works inside a
    // character, and a "\r" followed by a "\n" can form a pair by chance.
    static const std::vector<std::string> kPieces = {"'", "\"", "\\", "\r", "\n", "\r\n", "<", ">", "&", "#",
                                                     "%", "?", "動画", "ア", "　", " ", "a", "&amp;", "\\'"};
    std::string text;
    // From 0 to 8 pieces, so empty texts occur too.
    const int count = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < count; ++i) {
        const std::string& piece = kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)];
        text += piece;
    }
    return text;
}

// The expected tags, worked out apart from the program's own splitting. CR and LF each end a tag
// and empty pieces are dropped, so "\r\na\r\n\r\nb" gives "a" and "b".
std::vector<std::string> SplitTags(const std::string& stored)
{
    std::vector<std::string> tags;
    std::string piece;
    for (char c : stored) {
        if (c == '\r' || c == '\n') {
            if (!piece.empty())
                tags.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last tag need not be followed by a line break.
    if (!piece.empty())
        tags.push_back(piece);
    return tags;
}

// Numbers are quoted in the object too, so they arrive as JSON strings. A key that is absent or
// not a string reads as an empty text here, which a comparison with an empty expected value would
// not notice.
std::string Str(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// Stores random texts, formats them, lets node evaluate the objects as a script and compares the
// values it saw with the stored ones. The check is on meaning, not spelling, so it holds for
// whichever escapes the formatter picks.
TEST_F(MovieObjectTest, ObjectIsValidScriptForAnyText)
{
    // Pairs of database column and object key; several differ, such as title and orgTitle.
    const std::vector<std::pair<const char*, const char*>> kTextColumns = {
        {"title", "orgTitle"}, {"artist", "artist"}, {"album", "album"}, {"grouping", "grouping"},
        {"writer", "writer"}, {"genre", "genre"}, {"track", "track"}, {"camera", "camera"},
        {"create_time", "createTime"}, {"container", "container"}, {"video", "video"}, {"audio", "audio"},
        {"extra", "extra"}, {"kana", "kana"}};
    // Kept apart from the other texts because dates are expected without HTML escaping in both
    // modes.
    const std::vector<std::pair<const char*, const char*>> kDateColumns = {
        {"file_date", "fileDate"}, {"last_date", "accessDate"}, {"regist_date", "registDate"}};
    constexpr int kRows = 150;

    // A fixed seed repeats the same texts from run to run, so a failing row can be reproduced with
    // the same standard library.
    std::mt19937 random(20240607);
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::vector<std::pair<std::string, std::string>>> inserts;
    for (int id = 1; id <= kRows; ++id) {
        // Holds the stored columns and, beside them, dirName, fileTitle and fileExt, which are no
        // columns but are needed later to predict the parts of the path.
        std::map<std::string, std::string> row;
        for (const auto& column : kTextColumns)
            row[column.first] = RandomText(random);
        for (const char* column : {"comment1", "comment2", "comment3", "hash", "tag"})
            row[column] = RandomText(random);
        row["dirName"] = RandomText(random);
        row["fileTitle"] = RandomText(random);
        row["fileExt"] = RandomText(random);
        // The capital in ".Mp" makes the lower-casing visible: the object must show ".mp" followed
        // by the random rest.
        row["movie_path"] = "/data/" + row["dirName"] + "/" + row["fileTitle"] + ".Mp" + row["fileExt"];
        std::vector<std::pair<std::string, std::string>> insert = {{"movie_id", std::to_string(id)}};
        for (const auto& [column, value] : row) {
            if (column != "dirName" && column != "fileTitle" && column != "fileExt")
                insert.emplace_back(column, value);
        }
        // Must come after the loop above. Were the dates in the row by then, that loop would put
        // them into the insert list a first time and this one again.
        for (const auto& column : kDateColumns) {
            row[column.first] = RandomText(random);
            insert.emplace_back(column.first, row[column.first]);
        }
        rows.push_back(row);
        inserts.push_back(insert);
    }
    // Dates are given here; the helper's fixed dates would be a second value.
    {
        // The block closes this connection before the objects are read through m_app.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& insert : inserts) {
            std::string columns, marks;
            for (const auto& entry : insert) {
                columns += (columns.empty() ? "" : ", ") + entry.first;
                marks += marks.empty() ? "?" : ", ?";
            }
            sqlite3_stmt* stmt = nullptr;
            const std::string sql = "INSERT INTO movie (" + columns + ") VALUES (" + marks + ")";
            ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
            int index = 1;
            for (const auto& entry : insert)
                sqlite3_bind_text(stmt, index++, entry.second.data(), static_cast<int>(entry.second.size()),
                                  SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(raw);
            sqlite3_finalize(stmt);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }

    // The same stored rows serve both modes, so a difference between them comes from the
    // formatting alone.
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML on" : "HTML off");
        const std::vector<std::string> objects = Objects("SELECT * FROM movie ORDER BY movie_id", html);
        // Objects and rows are matched by index from here on; the statement orders by movie_id, so
        // index i is movie i + 1.
        ASSERT_EQ(objects.size(), static_cast<size_t>(kRows));
        // One object per line works because line feeds inside texts are escaped. A raw one would
        // split an object in two and change the count checked after parsing.
        std::string lines;
        for (const std::string& object : objects)
            lines += object + "\n";
        const std::string file = m_tmp.write(html ? "html.js" : "plain.js", lines);
        // With -e, node puts the first extra argument at argv[1]. The parentheses make eval read
        // the braces as an object rather than a block. An object that does not evaluate becomes
        // one with an 'error' key, so the other lines are still read and the failure can be tied
        // to its row.
        const ChildResult node = RunChild(
            {"/usr/bin/node", "-e",
             "const lines = require('fs').readFileSync(process.argv[1], 'utf8').split('\\n').filter(l => l.length);"
             "const out = lines.map((l, i) => { try { return eval('(' + l + ')'); }"
             " catch (e) { return { error: String(e) }; } });"
             "process.stdout.write(JSON.stringify(out));",
             file});
        ASSERT_EQ(node.exitCode, 0) << node.err;
        const QJsonArray parsed = QJsonDocument::fromJson(QByteArray::fromStdString(node.out)).array();
        // Output that is not valid JSON parses to an empty array and is stopped here, before the
        // loop indexes it.
        ASSERT_EQ(parsed.size(), kRows);

        // A CR LF pair reads back as one line feed, the script's line break; with
        // HTML on it has become "<br>" before.
        auto plain = [](const std::string& value) {
            std::string out;
            // Skips the CR where a pair begins and lets the next round add the LF: "a\r\nb" gives
            // "a\nb", while a lone CR is kept.
            for (size_t p = 0; p < value.size(); ++p) {
                if (value.compare(p, 2, "\r\n") != 0)
                    out += value[p];
            }
            return out;
        };
        // With HTML on, the expectation comes from EscapeHtml itself, so this test covers the
        // script quoting laid over it; the fixed strings in the TextCase table cover the HTML
        // text.
        auto shown = [html, plain](const std::string& value) { return html ? EscapeHtml(value) : plain(value); };
        for (int i = 0; i < kRows; ++i) {
            const QJsonObject o = parsed[i].toObject();
            const std::map<std::string, std::string>& row = rows[static_cast<size_t>(i)];
            // Prints the offending object along with node's message, since the random text cannot
            // be read from the test.
            ASSERT_FALSE(o.contains("error")) << Str(o["error"]) << "\n" << objects[static_cast<size_t>(i)];
            EXPECT_EQ(Str(o["id"]), std::to_string(i + 1));
            for (const auto& [column, key] : kTextColumns)
                EXPECT_EQ(Str(o[key]), shown(row.at(column))) << key;
            for (const auto& [column, key] : kDateColumns)
                EXPECT_EQ(Str(o[key]), plain(row.at(column))) << key;
            const QJsonArray comments = o["comments"].toArray();
            ASSERT_EQ(comments.size(), 3);
            EXPECT_EQ(Str(comments[0]), shown(row.at("comment1")));
            EXPECT_EQ(Str(comments[1]), shown(row.at("comment2")));
            EXPECT_EQ(Str(comments[2]), shown(row.at("comment3")));
            EXPECT_EQ(Str(o["drive"]), "");
            EXPECT_EQ(Str(o["dir"]), shown("/data/" + row.at("dirName") + "/"));
            EXPECT_EQ(Str(o["title"]), shown(row.at("fileTitle")));
            EXPECT_EQ(Str(o["ext"]), shown(".mp" + row.at("fileExt")));

            std::vector<std::string> tags;
            for (const QJsonValue& tag : o["tags"].toArray())
                tags.push_back(Str(tag));
            std::vector<std::string> expectedTags;
            // Split first, escape after: escaping the whole column would turn its CR LF separators
            // into "<br>" and join the tags.
            for (const std::string& tag : SplitTags(row.at("tag")))
                expectedTags.push_back(shown(tag));
            EXPECT_EQ(tags, expectedTags);

            // The URL's "&amp;" is the page's business; undone, it names the sheet.
            std::string url;
            const std::string thum = Str(o["thum"]);
            // Copies the "&" and steps over the four characters of "amp;". One level is undone per
            // match, so "&amp;amp;" becomes "&amp;" and not "&".
            for (size_t p = 0; p < thum.size(); ++p) {
                url += thum[p];
                if (thum.compare(p, 5, "&amp;") == 0)
                    p += 4;
            }
            // Turning the address back into a path must give the sheet's path for the same title
            // and hash, whatever "%", "#", "?" or quotes they contain.
            EXPECT_EQ(FileUrlToPath(url), MakeThumbnailPath(*m_doc, row.at("fileTitle"), row.at("hash")));
        }
    }
}

} // namespace

/*
 * Brings a management file from one schema version to the next with SQL statements and, in two
 * steps, renames of thumbnail files. The steps hand data on through the database and the disk: the
 * step from 3 leaves a tag-bar text in table system that the step from 4 turns into rows, and the
 * step from 7 gives sheets the names that the step from 8 looks for. They therefore work only in
 * ascending order. Table rows are read into memory before the files or rows they describe are
 * changed. A rollback by the caller undoes the SQL but not the renames, so a repeated step has to
 * cope with sheets already moved.
 */
#include "library/db/SchemaUpgradeSteps.h"

#include "library/db/CppSQLite3DB.h"
#include "library/db/SchemaUpgrade.h"
#include "library/document/ProgressWindow.h"
#include "library/document/QuazelApp.h"
#include "library/readings/RomajiTable.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/XmlDoc.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The stars of the tag bar: a group "ランク" and five top-level tags.
constexpr const char* kRankGroup =
    "<group title=\"ランク\" contents=\"\" id=\"1\">\n"
    "<tag title=\"★★★★★\" contents=\"\"/>\n"
    "<tag title=\"★★★★\" contents=\"\"/>\n"
    "<tag title=\"★★★\" contents=\"\"/>\n"
    "<tag title=\"★★\" contents=\"\"/>\n"
    "<tag title=\"★\" contents=\"\"/>\n"
    "</group>\n";
constexpr const char* kTopStars =
    "<tag title=\"★★★★★\" contents=\"\"/>\n"
    "<tag title=\"★★★★\" contents=\"\"/>\n"
    "<tag title=\"★★★\" contents=\"\"/>\n"
    "<tag title=\"★★\" contents=\"\"/>\n"
    "<tag title=\"★\" contents=\"\"/>";

// The twenty columns of table movie as version 8 has them, in their order.
constexpr const char* kVersion8Columns =
    "movie_id integer primary key not null, movie_name text not null default '', "
    "movie_path text not null default '', movie_length integer not null default 0, "
    "movie_size integer not null default 0, last_date datetime not null, "
    "file_date datetime not null, regist_date datetime not null, "
    "score integer not null default 0, view_count integer not null default 0, "
    "container text not null default '', video text not null default '', "
    "audio text not null default '', extra text not null default '', "
    "kana text not null default '', roma text not null default '', "
    "tag text not null default '', comment1 text not null default '', "
    "comment2 text not null default '', comment3 text not null default ''";
// The same columns in the same order as kVersion8Columns. The copies in RebuildMovieTable match
// values to columns by position, so a name moved in just one of the two lists would put values in
// the wrong column.
constexpr const char* kVersion8Names =
    "movie_id, movie_name, movie_path, movie_length, movie_size, last_date, file_date, regist_date, score, "
    "view_count, container, video, audio, extra, kana, roma, tag, comment1, comment2, comment3";

// Makes a complete SQL text literal, outer quotes included, so callers add none. The statements
// here are joined from strings; a title with an apostrophe put in without this would end its
// literal early.
std::string Quoted(std::string_view text)
{
    return "'" + EscapeSqlQuotes(text) + "'";
}

// The leading decimal number of an attribute (a sign allowed); 0 without one.
int LeadingNumber(std::string_view text)
{
    text = TrimChars(text);
    // from_chars takes a minus sign but not a plus sign, so a plus is removed first: "+12" gives
    // 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the digits is ignored, so "12abc" gives 12. "abc" and a number too large for int
    // both give 0.
    return result.ec == std::errc() ? value : 0;
}

// One statement per definition, as SQLite adds one column per ALTER TABLE. It accepts a not null
// column on an existing table only with a default that is not null, so each definition needs one.
// `raise` is handed to ExecDML for each column.
void AddColumns(CppSQLite3DB& db, const char* table, std::initializer_list<const char*> definitions, bool raise)
{
    for (const char* definition : definitions)
        db.ExecDML(std::string("alter table ") + table + " add column " + definition, raise);
}

// 3 → 4: the tag-bar text: the rank group, then the old tag list or five stars.
void BuildTagBarText(CppSQLite3DB& db)
{
    // Keeps a missing row apart from an empty one: without the row the five stars are written,
    // with an empty list the rank group stands alone.
    std::optional<std::string> tags;
    {
        CppSQLite3Query query = db.ExecQuery("SELECT value FROM system WHERE attr='tag0'");
        if (!query.Eof())
            tags = query.GetStringField("value");
    }
    if (!tags) {
        db.ExecDML("insert or replace into system values('tagBar', " + Quoted(std::string(kRankGroup) + kTopStars) +
                   ");");
        return;
    }
    std::string lines;
    // Turns each CR LF into a single LF, "a\r\nb" into "a\nb", so that the split below needs to
    // look for one character only. A CR on its own stays in the title.
    for (std::size_t i = 0; i < tags->size(); ++i) {
        if (tags->compare(i, 2, "\r\n") == 0)
            ++i;
        lines += (*tags)[i];
    }
    CXmlDoc doc(kRankGroup);
    std::size_t start = 0;
    // The last line needs no line end, as `end` then becomes the size of the text. After a final
    // line end, start equals the size and one more pass finds an empty line; empty lines give no
    // tag.
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        if (end > start) {
            doc.AppendElement("tag");
            doc.SetAttribute("title", std::string_view(lines).substr(start, end - start));
            doc.SetAttribute("contents", "");
        }
        start = end + 1;
    }
    db.ExecDML("insert or replace into system values('tagBar', " + Quoted(doc.GetDocText()) + ")");
    db.ExecDML("delete from system where attr='tag0'");
}

// 4 → 5: the tag-bar text into table tagbar.
void ImportTagBar(CppSQLite3DB& db)
{
    std::optional<std::string> text;
    {
        CppSQLite3Query query = db.ExecQuery("SELECT value FROM system WHERE attr='tagBar'");
        if (!query.Eof())
            text = query.GetStringField("value");
    }
    // Table tagbar is emptied only when there is a text to fill it from; without one its rows
    // stay. The table must exist by now, as no step creates it.
    if (!text)
        return;
    db.ExecDML("delete from tagbar");
    ImportTagBarXml(*text, 0);
    db.ExecDML("delete from system where attr='tagBar'");
}

// 5 → 6: names in lower case. A row that cannot be written keeps its name.
void LowerNames(CppSQLite3DB& db)
{
    // Read in full before the first update: SQLite does not define whether a select still running
    // on a table sees the rows changed meanwhile.
    std::vector<std::pair<int, std::string>> rows;
    {
        CppSQLite3Query query = db.ExecQuery("select movie_id, movie_name from movie");
        for (; !query.Eof(); query.NextRow())
            rows.emplace_back(query.GetIntField("movie_id"), query.GetStringField("movie_name"));
    }
    for (const auto& [movieId, name] : rows) {
        db.ExecDML("update movie set movie_name = " + Quoted(AsciiLower(name)) +
                       " where movie_id = " + std::to_string(movieId),
                   false);
    }
}

// 6 → 7: the romaji and comment columns; romaji readings and paths as on disk.
void AddReadingsAndComments(CppSQLite3DB& db)
{
    // Errors are raised here because the updates below let theirs pass: without column roma each
    // of them would fail and the step would still count as done.
    AddColumns(db, "movie",
               {"roma text not null default ''", "comment1 text not null default ''",
                "comment2 text not null default ''", "comment3 text not null default ''"},
               true);
    struct Row {
        int movieId;
        std::string path;
        std::string kana;
    };
    std::vector<Row> rows;
    {
        CppSQLite3Query query = db.ExecQuery("select movie_id, movie_path, kana from movie");
        for (; !query.Eof(); query.NextRow())
            rows.push_back({query.GetIntField("movie_id"), query.GetStringField("movie_path"),
                            query.GetStringField("kana")});
    }
    const CQuazelApp& app = theApp();
    for (const Row& row : rows) {
        // Path and reading are set in one statement, so a row that cannot be written keeps its old
        // path and its empty roma together.
        db.ExecDML("update movie set movie_path = " + Quoted(app.GetRealCasePath(row.path)) +
                       ", roma = " + Quoted(KanaToRomaji(row.kana)) + " where movie_id = " + std::to_string(row.movieId),
                   false);
    }
}

// The folders directly below the thumbnail folder: one per sheet size.
std::vector<std::string> SizeFolders(const std::string& thumbFolder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> folders;
    std::error_code error;
    // The error_code forms are used because RunStep catches database errors only. An empty or
    // missing folder gives an empty list, and this is how the empty thumbFolder that RunStep
    // passes for a folder outside the library leads to no renames at all.
    for (fs::directory_iterator it(thumbFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (it->is_directory(statError))
            folders.push_back(it->path().string());
    }
    return folders;
}

// A sheet's name in the form versions 8 and 9 gave it, with the key that version
// computed (size and length in base 36, or the content hash, empty for a file
// that could not be read); "" when the title would make it more than one name.
std::string EarlierSheetName(const std::string& title, const std::string& key)
{
    // Title "clip" with key "abc" gives "clip.#abc.jpg"; with an empty key it gives "clip.#.jpg",
    // still a usable name.
    const std::string name = title + ".#" + key + ".jpg";
    return IsPathComponent(title) && IsPathComponent(name) ? name : std::string();
}

// Moves a sheet to its new name in every size folder. A sheet that is missing,
// already renamed or cannot be moved stays as it is.
void RenameSheets(const std::vector<std::string>& folders, const std::string& oldName, const std::string& newName)
{
    // The old name is tested here because the step from 7 builds it directly from the title; the
    // new names have passed the same test in EarlierSheetName.
    if (oldName.empty() || newName.empty() || !IsPathComponent(oldName) || oldName == newName)
        return;
    for (const std::string& folder : folders) {
        const std::string from = folder + "/" + oldName;
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            continue;
        MoveFileRetry(from, folder + "/" + newName, 1);
    }
}

// A sheet's name in a version-8 file: size and length in base 36.
std::string Version8SheetName(const std::string& title, std::int64_t size, std::int64_t length)
{
    // Only the low 32 bits of each number count: a size of 5368709120 goes in as 1073741824. The
    // steps from 7 and from 8 both call this with the stored values, and any change to the result
    // would keep the second from finding the sheets the first has named.
    return EarlierSheetName(title, FormatBase36(static_cast<std::uint32_t>(size), 5) +
                                       FormatBase36(static_cast<std::uint32_t>(length), 3));
}

// Called once per movie row, whether or not a sheet moved, to match the row count the window was
// opened with.
void Step(IProgressWindow* progress)
{
    if (progress != nullptr)
        progress->StepIt();
}

// 7 → 8: table movie rebuilt in its new column order; sheets named by size and length.
void RebuildMovieTable(UpgradeContext& context)
{
    CppSQLite3DB& db = context.db;
    // ALTER TABLE can only append columns, so a new order needs a new table: the rows go out to a
    // temporary one and back. Both copies name their columns, as "select *" would follow the old
    // order.
    db.ExecDML(std::string("create temporary table movie_bak (") + kVersion8Columns + ")");
    db.ExecDML(std::string("insert into movie_bak select ") + kVersion8Names + " from movie");
    // Takes the indexes of the table with it, and any column that is not among the twenty copied
    // ones.
    db.ExecDML("drop table movie");
    db.ExecDML(std::string("create table movie (") + kVersion8Columns + ")");
    db.ExecDML(std::string("insert into movie select ") + kVersion8Names + " from movie_bak");
    db.ExecDML("drop table movie_bak");

    struct Row {
        std::int64_t size;
        std::int64_t length;
        std::string path;
    };
    std::vector<Row> rows;
    {
        CppSQLite3Query query = db.ExecQuery("select movie_size, movie_length, movie_path from movie");
        for (; !query.Eof(); query.NextRow())
            rows.push_back({query.GetInt64Field("movie_size"), query.GetInt64Field("movie_length"),
                            query.GetStringField("movie_path")});
    }
    const std::vector<std::string> folders = SizeFolders(context.thumbFolder);
    for (const Row& row : rows) {
        const std::string title = PathParts::FromPath(row.path).name;
        // Movies with the same title in different folders share one "title.jpg". The first row
        // takes it under its own size and length; later rows find no file and are passed over.
        RenameSheets(folders, title + ".jpg", Version8SheetName(title, row.size, row.length));
        Step(context.progress);
    }
}

// 8 → 9: content hashes; sheets named by hash.
void AddHashes(UpgradeContext& context)
{
    CppSQLite3DB& db = context.db;
    // An error is let pass here, as when the column is already there. The updates at the end name
    // the column.
    db.ExecDML("alter table movie add column hash text not null default ''", false);
    struct Row {
        int movieId;
        std::string path;
        std::int64_t size;
        std::int64_t length;
    };
    std::vector<Row> rows;
    {
        CppSQLite3Query query = db.ExecQuery("select movie_id, movie_path, movie_size, movie_length from movie");
        for (; !query.Eof(); query.NextRow())
            rows.push_back({query.GetIntField("movie_id"), query.GetStringField("movie_path"),
                            query.GetInt64Field("movie_size"), query.GetInt64Field("movie_length")});
    }
    const CQuazelApp& app = theApp();
    const std::vector<std::string> folders = SizeFolders(context.thumbFolder);
    std::map<int, std::string> hashes;
    for (const Row& row : rows) {
        const PathParts parts = PathParts::FromPath(row.path);
        if (context.progress != nullptr)
            context.progress->SetHint(parts.GetFileName());
        const std::string hash = app.ComputeFileHash(app.DecodeVolumePath(row.path), false);
        hashes[row.movieId] = hash;
        // The old name comes from the stored size and length, not from those of the file today,
        // because the step from 7 used the stored ones. Both names use the title in the stored
        // path, while the hash is computed from the decoded path.
        RenameSheets(folders, Version8SheetName(parts.name, row.size, row.length), EarlierSheetName(parts.name, hash));
        Step(context.progress);
    }
    for (const auto& [movieId, hash] : hashes)
        db.ExecDML("update movie set hash=" + Quoted(hash) + " where movie_id=" + std::to_string(movieId));
}

}  // namespace

// RunStep looks up the thumbnail folder and opens the progress window only for these versions. A
// new step that renames sheets must be added here, or it gets an empty folder and moves nothing.
bool StepRenamesSheets(int version)
{
    return version == 7 || version == 8;
}

void RunUpgradeStep(int version, UpgradeContext& context)
{
    CppSQLite3DB& db = context.db;
    switch (version) {
    case 1:
        AddColumns(db, "movie",
                   {"movie_length integer not null default 0", "movie_size integer not null default 0",
                    "container text not null default ''", "video text not null default ''",
                    "audio text not null default ''", "extra text not null default ''",
                    "kana text not null default ''"},
                   true);
        break;
    case 2:
        AddColumns(db, "watch", {"sub integer not null default 1"}, true);
        break;
    case 3:
        BuildTagBarText(db);
        break;
    case 4:
        ImportTagBar(db);
        break;
    case 5:
        LowerNames(db);
        break;
    case 6:
        AddReadingsAndComments(db);
        break;
    case 7:
        RebuildMovieTable(context);
        break;
    case 8:
        AddHashes(context);
        break;
    case 9:
        // Errors are let pass column by column, so one that is already there does not keep the
        // later ones from being added.
        AddColumns(db, "movie",
                   {"title text not null default ''", "artist text not null default ''",
                    "album text not null default ''", "grouping text not null default ''",
                    "writer text not null default ''", "genre text not null default ''",
                    "track text not null default ''", "camera text not null default ''",
                    "create_time text not null default ''"},
                   false);
        break;
    // UpgradeSchema lets only versions from 1 up to the one before kSchemaVersion through. When
    // kSchemaVersion is raised, a case must be added: RunStep writes the next version row even if
    // nothing was done here.
    default:
        break;
    }
}

// Walks the document with its own stack instead of recursion. For group A holding tag B, followed
// by tag C, A gets order 0 under parentId, B order 0 under the item_id of A, and C order 1 under
// parentId.
void ImportTagBarXml(const std::string& text, int parentId)
{
    CppSQLite3DB& db = theApp().m_db;
    // One pass over one parsed document: a group's items are walked in place,
    // never parsed again, and the walk keeps a record per group it is inside.
    CXmlDoc doc(text);
    struct Level {
        int parentId;
        int position;  // of the next element, whatever its name
    };
    // The first entry stands for the caller's parent and is never popped, so the size of the stack
    // is the depth of the items being read, 1 for the top level.
    std::vector<Level> levels{{parentId, 0}};
    bool tooDeep = false;
    for (;;) {
        if (!doc.FindElement()) {
            if (levels.size() == 1)
                break;
            // The stack and the place in the document move together: each push goes with an
            // EnterElement and each pop with a LeaveElement. Out of step, items would land under
            // the wrong parent.
            levels.pop_back();
            doc.LeaveElement();
            continue;
        }
        const int parent = levels.back().parentId;
        // Counted before the name is looked at, so an element that is neither group nor tag leaves
        // a gap in order_id; the order of the others is unaffected.
        const int position = levels.back().position++;
        const std::string name = AsciiLower(doc.GetElementName());
        const std::string title(TrimChars(doc.GetAttribute("title")));
        const std::string contents(TrimChars(doc.GetAttribute("contents")));
        if (name == "group") {
            db.ExecDML("insert into tagbar (parent_id, order_id, group_id, title, contents) values(" +
                       std::to_string(parent) + ", " + std::to_string(position) + ", " +
                       std::to_string(LeadingNumber(doc.GetAttribute("id"))) + ", " + Quoted(title) + ", " +
                       Quoted(contents) + ")");
            int groupItem = 0;
            {
                // The group's row is written before its items, which need its item_id as their
                // parent. The largest id is taken as the new one, so this depends on a new row
                // getting a higher id than those present.
                CppSQLite3Query query = db.ExecQuery("SELECT MAX(item_id) AS id FROM tagbar");
                groupItem = query.GetIntField("id", 0);
            }
            // A group at depth 32 still gets its own row but is not entered, so the walk goes on
            // with its next sibling. A group at depth 31 is entered, and its items are the deepest
            // ones written.
            if (levels.size() >= kMaxTagBarDepth) {
                tooDeep = true;
            } else {
                doc.EnterElement();
                levels.push_back({groupItem, 0});
            }
        } else if (name == "tag") {
            db.ExecDML("insert into tagbar (parent_id, order_id, group_id, title, contents) values(" +
                       std::to_string(parent) + ", " + std::to_string(position) + ", 0, " + Quoted(title) + ", " +
                       Quoted(contents) + ")");
        }
    }
    // Reported once after the walk, however many groups were cut off.
    if (tooDeep)
        g_streamOut.Warning("タグバーの入れ子が %zu 段を超えているため、それより深い項目は取り込みませんでした。",
                            kMaxTagBarDepth);
}

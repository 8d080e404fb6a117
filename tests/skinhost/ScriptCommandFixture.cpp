/*
 * Builds a working skin host around a temporary library for each test and drives its script
 * commands two ways. SetUp creates the schema, fills it through the sqlite3 process, stacks
 * document, frame and view, and loads a page whose qz handlers write into window.events. Run calls
 * the view's handler straight from C++, Exec goes through the page's window.external, and
 * TakeEvents reads back what the page logged. Rows live in the library file that both processes
 * open, but the current result is a temp table on the app's own connection, so SetHits must go
 * through the app.
 */
#include "tests/skinhost/ScriptCommandFixture.h"

#include "app/keys/KeyCommandTable.h"
#include "library/db/CppSQLite3DB.h"
#include "library/db/Schema.h"
#include "library/search/ScriptEscape.h"
#include "library/search/SearchQuery.h"
#include "platform/DatabaseLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <QCoreApplication>

#include <filesystem>
#include <fstream>

// Assigns onto an existing qz object, so it has to run after qzlib.js. Object arguments are logged
// as JSON and the rest through String, so focusing movie 2 logs "onSetFocus(2,1)".
const char* const kEventLogScript =
    "window.events = [];\n"
    "['onSkinEnter','onSkinLeave','onClearAll','onUpdate','onCreateThum','onUpdateThum','onSetSelect',"
    "'onSetFocus','onModifyScore','onModifyTags','onModifyField','onModifyPath','onRegistedFile',"
    "'onRemoveFile','onExtensionUpdated','imageBoxImpl','infoBarImpl'].forEach(function (name) {\n"
    "  qz[name] = function () {\n"
    "    var args = Array.prototype.slice.call(arguments).map(function (a) {\n"
    "      return typeof a === 'object' ? JSON.stringify(a) : String(a); });\n"
    "    window.events.push(name + '(' + args.join(',') + ')');\n"
    "  };\n"
    "});\n";

namespace {

// Eight movies whose names the relation tests need, and two bookmarks: one
// without tags, one with two (a tab and a quote inside one of them).
const char* const kFixtureRows =
    "INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date, score) VALUES "
    "(1, 'xax', '/m/xax.mp4', '2024-01-01 00:00:00', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 10),"
    "(2, 'yby', '/m/yby.mp4', '2024-01-02 00:00:00', '2024-01-02 00:00:00', '2024-01-02 00:00:00', 20),"
    "(3, 'zzz', '/m/zzz.mp4', '2024-01-03 00:00:00', '2024-01-03 00:00:00', '2024-01-03 00:00:00', 30),"
    "(4, '50% off', '/m/50% off.mp4', '2024-01-04 00:00:00', '2024-01-04 00:00:00', '2024-01-04 00:00:00', 40),"
    "(5, '500 offers', '/m/500 offers.mp4', '2024-01-05 00:00:00', '2024-01-05 00:00:00', '2024-01-05 00:00:00', 50),"
    "(6, 'a_b', '/m/a_b.mp4', '2024-01-06 00:00:00', '2024-01-06 00:00:00', '2024-01-06 00:00:00', 60),"
    "(7, 'axb', '/m/axb.mp4', '2024-01-07 00:00:00', '2024-01-07 00:00:00', '2024-01-07 00:00:00', 70),"
    "(8, 'it''s', '/m/it''s.mp4', '2024-01-08 00:00:00', '2024-01-08 00:00:00', '2024-01-08 00:00:00', 80);\n"
    "INSERT INTO bookmark (movie_id, movie_name, movie_path, last_date, file_date, regist_date, view_count, tag) "
    "VALUES (1, 'xax', 'xax.mp4.12.jpg', '2024-02-01 10:00:00', '2024-02-02 11:00:00', '2024-02-03 12:00:00', 0, ''),"
    "(2, 'yby', 'sub dir/yby it''s.jpg', '2024-03-01 10:00:00', '2024-03-02 11:00:00', '2024-03-03 12:00:00', 3, "
    "char(13) || char(10) || 'red' || char(13) || char(10) || 'blue' || char(9) || '''q' || char(13) || char(10));\n";

}  // namespace

// A CR LF pair counts as one break, so "a\r\nb" becomes "a OR b", while two separate line feeds
// give " OR " twice.
void ScriptFrame::SetFindText(const std::string& text)
{
    findText.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            findText += " OR ";
        } else {
            findText += text[i];
        }
    }
}

// Compares without regard to ASCII case and stores the table's own spelling. An unknown label
// returns false and leaves sortText as it was.
bool ScriptFrame::SelectSortText(const std::string& label)
{
    auto lower = [](std::string s) {
        // Bytes outside A-Z pass through untouched, so multi-byte UTF-8 labels still compare
        // exactly.
        for (char& c : s)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return s;
    };
    for (const SortLabel& entry : kSortLabels) {
        if (lower(std::string(entry.label)) == lower(label)) {
            sortText = entry.label;
            return true;
        }
    }
    return false;
}

// The history gets findText, the text after line breaks were converted, not the raw argument.
void ScriptFrame::RequestSearch(const std::string& text, bool search, bool history)
{
    // Runs before the find text changes, so the hook still sees the previous state.
    if (onRequestSearch)
        onRequestSearch();
    SetFindText(text);
    if (history)
        m_doc.AddSearchHistory(findText);
    if (search)
        PostCommand(32781);
}

unsigned ScriptFrame::CommandForKeyId(int id)
{
    return GetCommandForKeyId(id);
}

void ScriptCommandTest::SetUp()
{
    // The test page loads "../qzlib.js", so the built library has to be in the temporary program
    // folder before LoadPage.
    std::filesystem::copy_file(BuiltProgramFolder() + "skin/qzlib.js", ProgramFolder() + "skin/qzlib.js",
                               std::filesystem::copy_options::overwrite_existing);
    m_app = std::make_unique<CQuazelApp>(ProgramFolder());
    // The order matters from here: the tables must exist before sqlite3 can insert the fixture
    // rows.
    ASSERT_TRUE(m_app->OpenDatabase(LibraryPath()));
    CreateSchema();
    Sql(kFixtureRows);
    m_doc = std::make_unique<CQuazelDoc>();
    m_doc->m_bScriptAccess = true;
    m_doc->m_strBookmarkFolder = m_data.file("bookmark");
    m_frame = std::make_unique<ScriptFrame>(*m_doc);
    m_view = std::make_unique<ScriptMainView>(*m_doc);
    m_view->SetFrame(m_frame.get());
    m_view->resize(400, 300);
    // Leaves an empty result table behind, so a test that never calls SetHits starts with no hits.
    SetHits({});

    const std::string page = SkinPage("commands.htm");
    std::ofstream out(page, std::ios::binary);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script src=\"../qzlib.js\"></script>\n<script>\n"
        << kEventLogScript
        << "</script></head><body>\n<div id=\"config\">skin-version:1;multi-select:0;seamless-scroll:0</div>\n"
           "<div id=\"view\"><img id=\"img1\" src=\"\" alt=\"\" "
           "style=\"position:absolute;left:30px;top:50px;width:20px;height:20px\"></div>\n"
           "<p id=\"text\">some text to select</p>\n</body></html>\n";
    // Closing flushes the page to disk before the view reads it.
    out.close();
    ASSERT_TRUE(LoadPage(*m_view, page));
    // The skin start ends with qz.onSkinEnter.
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "window.events.indexOf('onSkinEnter()') >= 0").toBool(); }));
    // Drops the events of the skin start, so a test sees just those it causes.
    TakeEvents();
}

// Destroys in reverse order of creation, because the view points at the frame and both were built
// on the document. Events posted along the way are delivered last.
void ScriptCommandTest::TearDown()
{
    m_view.reset();
    m_frame.reset();
    m_doc.reset();
    m_app.reset();
    QCoreApplication::sendPostedEvents();
}

// Feeds the statements to a separate process on standard input. A nonzero exit code or anything on
// the error stream fails the test.
std::string ScriptCommandTest::Sql(const std::string& sql) const
{
    const ChildResult result = RunChild({"/usr/bin/sqlite3", "-batch", "-cmd", kSqliteBusyTimeout, LibraryPath()}, {}, sql);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
}

// Recreates the table under the database lock. Insertion order is the result order: {3, 1} puts
// movie 3 first and movie 1 second.
void ScriptCommandTest::SetHits(const std::vector<int>& movieIds)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    app.m_db.ExecDML("DROP TABLE IF EXISTS temp.tempTable");
    app.m_db.ExecDML("CREATE TEMP TABLE tempTable (movie_id integer)");
    for (const int id : movieIds)
        app.m_db.ExecDML("INSERT INTO tempTable (movie_id) VALUES (" + std::to_string(id) + ")");
}

CommandAnswer ScriptCommandTest::Run(const std::string& name, const CmdParams& params, bool side)
{
    ScriptRequest request;
    request.view = m_view.get();
    request.name = "exec";
    request.side = side;
    ScriptReply reply(request);
    m_view->OnScriptCommand(name, params, reply);
    CommandAnswer answer;
    answer.result = reply.Result();
    answer.effects = reply.Effects();
    // Deferred actions are taken out and counted but not run here, so a test that waits for their
    // outcome has to send the command through the page.
    answer.deferred = reply.TakeDeferred().size();
    return answer;
}

std::string ScriptCommandTest::Exec(const std::string& request)
{
    // Escaping keeps quotes and backslashes in the request from ending the script's string
    // literal.
    return Eval(*m_view, "window.external.execCmd('" + EscapeJsString(request) + "')").toString().toStdString();
}

std::string ScriptCommandTest::TakeEvents()
{
    // Reading and clearing in one script leaves no gap in which an event could be lost.
    return Eval(*m_view, "var e = window.events.join(';'); window.events = []; e").toString().toStdString();
}

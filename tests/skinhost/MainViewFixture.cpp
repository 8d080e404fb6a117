/*
 * Sets up an app, a document and a shown view over a new library for each test, then drives them
 * from outside. Rows go in through the sqlite3 program, a page is written to disk as HTML whose
 * handlers push to window.log, and that log is read back by running script in the page. The view
 * takes its time from m_now, so a test moves time by setting it and ticking the timer by hand. The
 * usual order is AddMovies, WriteSkin, StartPage, then an action, Settle and Log.
 */
#include "tests/skinhost/MainViewFixture.h"

#include "library/db/Schema.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <filesystem>
#include <fstream>

bool RecordingMainView::HasCommand(const std::string& name) const
{
    for (const Command& c : commands)
        if (c.name == name)
            return true;
    return false;
}

void MainViewFixture::SetUp()
{
    // Pages load ../qzlib.js by a relative path, so the built script is copied over whatever an
    // earlier run left in the program folder.
    std::filesystem::copy_file(BuiltProgramFolder() + "skin/qzlib.js", ProgramFolder() + "skin/qzlib.js",
                               std::filesystem::copy_options::overwrite_existing);
    // Both files go before the app is constructed, so it starts without settings or startup script
    // from another test. Removing a file that is absent is no error.
    std::filesystem::remove(ProgramFolder() + "taglet/startup.js");
    std::filesystem::remove(ProgramFolder() + "Quazel.ini");
    m_app = std::make_unique<CQuazelApp>(ProgramFolder());
    m_dbPath = m_data.file("lib.qz");
    ASSERT_TRUE(m_app->OpenDatabase(m_dbPath));
    ASSERT_TRUE(CreateSchema());
    m_doc = std::make_unique<CQuazelDoc>();
    // No sheets are wanted here: the thumbnail queue stays out of the tests.
    m_doc->m_bAutoThum = false;
    m_view = std::make_unique<RecordingMainView>(*m_doc);
    m_view->SetFrame(&m_frame);
    m_view->SetTickClock([this] { return m_now; });
    m_view->resize(800, 600);
    m_view->show();
}

void MainViewFixture::TearDown()
{
    // Reverse order of construction: the view was built on the document, and the document on a
    // running app.
    m_view.reset();
    m_doc.reset();
    m_app.reset();
    // The program folder is shared by every test of the run.
    std::filesystem::remove(ProgramFolder() + "taglet/startup.js");
    std::filesystem::remove(ProgramFolder() + "Quazel.ini");
}

std::string MainViewFixture::Sql(const std::string& sql) const
{
    // The busy timeout lets sqlite3 wait for a lock held by the program's own connection instead
    // of failing at once.
    const ChildResult r = RunChild({"/usr/bin/sqlite3", "-cmd", kSqliteBusyTimeout, m_dbPath, sql});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

void MainViewFixture::AddMovies(int count, int firstId, const std::string& pathOf)
{
    // With count 3 and firstId 10, i runs from 1 to 3 and the ids are i + 9, so 10 to 12, while
    // the names stay movie1 to movie3. The count must be at least 1, because the seed row exists
    // before the WHERE is tested.
    Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count)
        + ") INSERT INTO movie (movie_id, movie_name, movie_path, last_date, file_date, regist_date) SELECT i + "
        + std::to_string(firstId - 1) + ", 'movie' || i, " + pathOf
        + ", '2026-01-01 00:00:00', '2026-01-01 00:00:00', '2026-01-01 00:00:00' FROM n;");
}

std::string MainViewFixture::WriteSkin(const std::string& name, const SkinPageOptions& o)
{
    const std::string path = SkinPage(name);
    std::ofstream out(path, std::ios::binary);
    // The script option follows the handlers, so it can replace them, but it runs in the head,
    // before the body exists. Its hooks are leaveCommand, skipOnce, beforeCreate and holder;
    // beforeCreate runs after the log entry and before the element is made.
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<style>body{margin:0} .thum{height:"
        << o.itemHeight << "px;overflow:hidden}</style>\n"
           "<script src=\"../qzlib.js\"></script>\n<script>\n"
           "window.log = [];\n"
           "function rec(x) { log.push(x); }\n"
           "qz.onSkinEnter = function () { rec('enter'); };\n"
           "qz.onSkinLeave = function () { rec('leave'); if (window.leaveCommand) window.external.execCmd(window.leaveCommand); };\n"
           "qz.onClearAll = function () { rec('clear'); var v = document.getElementById('view'); if (v) v.innerHTML = ''; };\n"
           "qz.onUpdate = function (list, param) { rec('update:' + list.map(function (m) { return m.offset; }).join('/') + '|' + param); };\n"
           "window.skipOnce = {};\n"
           "qz.onCreateThum = function (m, where) {\n"
           "  rec('create:' + m.id + '@' + m.offset + (where < 0 ? '^' : ''));\n"
           "  if (window.skipOnce[m.id]) { delete window.skipOnce[m.id]; return; }\n"
           "  if (window.beforeCreate) window.beforeCreate(m);\n"
           "  var v = document.getElementById(window.holder || 'view'), d = document.createElement('div');\n"
           "  d.id = 'thum' + m.id; d.className = 'thum'; d.textContent = m.title;\n"
           "  if (where < 0) v.insertBefore(d, v.firstChild); else v.appendChild(d);\n"
           "};\n"
           "qz.onSetFocus = function (id, on) { rec('focus:' + id + ',' + on); };\n"
           "qz.onSetSelect = function (id, on) { rec('select:' + id + ',' + on); };\n"
           "qz.onModifyScore = function (id, s) { rec('score:' + id + ',' + s); };\n"
           "qz.onModifyTags = function (id, tags) { rec('tags:' + id + ',' + tags.join('/')); };\n"
           "qz.onModifyPath = function (id, d, f, n, e, k) { rec('path:' + id + ',' + f + n + e); };\n"
           "qz.onRemoveFile = function (id) { rec('remove:' + id); };\n"
           "var realVersion = window.__qzversion;\n"
           "window.versionCalls = 0;\nwindow.__qzversion = function () { versionCalls++; return realVersion(); };\n"
        << o.script << "\n</script></head><body>\n";
    // An empty config still writes the element; only "-" leaves it out.
    if (o.config != "-")
        out << "<div id=\"config\">" << o.config << "</div>\n";
    out << "<div id=\"view\" style=\"" << o.viewStyle << "\"></div>\n</body></html>\n";
    return path;
}

bool MainViewFixture::StartPage(const std::string& path)
{
    if (!LoadPage(*m_view, path))
        return false;
    // The configuration is read, then the version asked, then the first load
    // runs: three turns of the page are enough for each, and the start ends with
    // either qz.onSkinEnter() or, without access, at once.
    for (int i = 0; i < 6; ++i)
        Settle();
    return true;
}

void MainViewFixture::Settle()
{
    // The answer to this script comes after the scripts sent before it. Work that the page's reply
    // starts in the program needs another round, which is why callers loop.
    Eval(*m_view, "0");
}

std::string MainViewFixture::Log()
{
    return Eval(*m_view, "log.join(',')").toString().toStdString();
}

void MainViewFixture::ClearLog()
{
    Eval(*m_view, "log = []; 0");
}

void MainViewFixture::TickAt(std::uint32_t ms)
{
    // The clock moves first, so the tick already sees the new time.
    m_now = ms;
    m_view->OnTimer(CMainView::IDT_VIEW_TICK);
    Settle();
}

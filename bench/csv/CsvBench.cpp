// The CSV export and import of 100,000 movies against the sqlite3 shell doing
// the same work, as ratios: the export (every column ticked) against
// `sqlite3 -csv` printing the same SELECT into a file, and the import of that
// export against one sqlite3 transaction of the same UPDATEs. Prints the
// median of the runs.
//
// Usage: bench_csv   (needs the sqlite3 program; measure in a Release folder
// configured without QZ_SANITIZE)
#include "library/db/Schema.h"
#include "library/document/CsvColumns.h"
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "shared/TextConvert.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Used for the fill and the printout, so the reported row count always matches the library.
constexpr int kRows = 100000;
// Counts the measured runs only. Keep it odd, so that Median returns a true middle value.
constexpr int kRuns = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty; five
// values give index 2, the third smallest, and an even count gives the upper of the two middle
// ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program with its standard input and output redirected to files.
bool RunTool(std::vector<std::string> args, const std::string& in, const std::string& out)
{
    // The pointers refer to the strings in args, which must stay unchanged until the spawn. The
    // list ends with a null pointer, as posix_spawnp requires.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are opened in the child, so this process keeps its own input and output. Standard
    // error is not redirected, and the tool's messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Searches PATH, which lets callers pass the bare name "sqlite3". Failure comes back as a
    // nonzero return value.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    // Waiting here makes a timing around RunTool cover the whole life of the program. A program
    // ended by a signal counts as failed, just like a nonzero exit status.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Answers each prompt with OK at once, so no timed run waits for a user.
class AlwaysOk : public PromptService {
protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override { return IDOK; }
};

class AllColumns : public DialogService {
public:
    bool RunCsvExport(CsvExportChoice& choice) override
    {
        // With every column ticked, the export covers the same columns that Columns() adds to the
        // shell's SELECT.
        choice.columns.fill(true);
        return true;
    }
};

// Gives the same path for saving and for opening, so the import reads back the file the export has
// just written.
class FixedChooser : public FileChooser {
public:
    explicit FixedChooser(std::string path) : m_path(std::move(path)) {}
    bool ChooseOpenFile(const std::vector<FileFilter>&, std::string& path) override
    {
        path = m_path;
        return true;
    }
    bool ChooseFolder(const std::string&, std::string&) override { return false; }
    bool ChooseSaveFile(const std::vector<FileFilter>&, const std::string&, std::string& path) override
    {
        path = m_path;
        return true;
    }

private:
    std::string m_path;
};

// Each name gets a leading comma, so the result can follow a fixed first column: for columns a and
// b it is ", a, b".
std::string Columns()
{
    std::string columns;
    for (const CsvColumn& row : g_csvColumns)
        columns += std::string(", ") + row.column;
    return columns;
}

bool FillLibrary(CQuazelApp& app, const std::string& path)
{
    if (!app.OpenDatabase(path))
        return false;
    CreateSchema();
    // The recursion stops at i = kRows, giving ids 1 to 100000. The tags repeat after 50 rows (row
    // 51 gets tag1 again), and the comments hold quotes, commas and line breaks, so the CSV
    // quoting has real work to do.
    app.m_db.ExecDML(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
        ") INSERT INTO movie (movie_id, movie_path, kana, tag, comment1, comment2, title, artist, album, genre, "
        "last_date, file_date, regist_date) SELECT i, '/media/videos/clip ' || i || '.mp4', 'よみ' || i, "
        "char(13) || char(10) || 'tag' || (i % 50) || char(13) || char(10) || 'ジャンル' || char(13) || char(10), "
        "'comment \"' || i || '\", with a comma', 'line one' || char(13) || char(10) || 'line two', "
        "'題名 ' || i, 'artist', 'album', 'genre', '2020', '2020', '2020' FROM n");
    app.CloseDatabase();
    return true;
}

// The UPDATEs the import runs, as one sqlite3 transaction, from the export's rows.
bool WriteUpdates(CQuazelApp& app, const std::string& library, const std::string& sqlFile)
{
    if (!app.OpenDatabase(library))
        return false;
    std::ofstream out(sqlFile, std::ios::binary);
    out << "BEGIN;\n";
    CppSQLite3Query query = app.m_db.ExecQuery("SELECT movie_id, tag" + Columns() + " FROM movie");
    for (; !query.Eof(); query.NextRow()) {
        // The tag is written before the loop, so each later column can start with a comma.
        out << "UPDATE movie SET tag='" << EscapeSqlQuotes(query.GetStringField("tag")) << "'";
        for (const CsvColumn& row : g_csvColumns)
            out << "," << row.column << "='" << EscapeSqlQuotes(query.GetStringField(row.column)) << "'";
        out << " WHERE movie_id=" << query.GetIntField("movie_id") << ";\n";
    }
    out << "COMMIT;\n";
    // An unfinished statement would keep SQLite from closing the connection, so the query is
    // finalized first.
    query.Finalize();
    app.CloseDatabase();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication qt(argc, argv);
    // A writable array, because mkdtemp replaces the X characters in place.
    char folderTemplate[] = "/tmp/qzbench-csv-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = folderTemplate;
    const std::string library = root + "/bench.qz";
    const std::string csv = root + "/export.csv";
    const std::string shellCsv = root + "/shell.csv";
    const std::string updates = root + "/updates.sql";
    AlwaysOk ok;
    AllColumns dialogs;
    FixedChooser chooser(csv);
    // The three services are installed by address before any document call needs them; the objects
    // must outlive their use.
    PromptService::Install(&ok);
    DialogService::Install(&dialogs);
    FileChooser::Install(&chooser);
    {
        CQuazelApp app(root + "/");
        // The script is written once, before any timing. Its UPDATEs store the values the rows
        // already hold, so it can be replayed in each run.
        if (!FillLibrary(app, library) || !WriteUpdates(app, library, updates))
            return 1;
        std::vector<double> exportOurs, exportShell, importOurs, importShell;
        // Run 0 is a warm-up whose times are dropped: six passes leave five figures per list.
        for (int run = 0; run <= kRuns; ++run) {
            CQuazelDoc doc;
            doc.m_strLibraryPath = library;
            doc.m_strLibraryName = "bench";
            if (!app.OpenDatabase(library))
                return 1;
            // Opening the library is not part of our time, whereas the shell's times below include
            // starting the program and opening the file.
            Clock::time_point start = Clock::now();
            doc.OnExportCsv();
            const double exportMs = Ms(Clock::now() - start);
            start = Clock::now();
            doc.OnImportCsv();
            const double importMs = Ms(Clock::now() - start);
            // Closed before the shell runs, so sqlite3 does not compete with an open connection
            // for the same file.
            app.CloseDatabase();

            start = Clock::now();
            RunTool({"sqlite3", "-csv", library,
                     "SELECT movie_id, movie_path, tag" + Columns() + " FROM movie ORDER BY kana"},
                    "/dev/null", shellCsv);
            const double shellExportMs = Ms(Clock::now() - start);
            start = Clock::now();
            // The script goes in through standard input, and its BEGIN and COMMIT make it a single
            // transaction.
            RunTool({"sqlite3", library}, updates, "/dev/null");
            const double shellImportMs = Ms(Clock::now() - start);
            if (run > 0) {
                exportOurs.push_back(exportMs);
                exportShell.push_back(shellExportMs);
                importOurs.push_back(importMs);
                importShell.push_back(shellImportMs);
            }
        }
        // A ratio above 1 means our code is slower: 300 ms against 200 ms prints 1.50.
        std::printf("export of %d rows: %.1f ms, sqlite3 -csv %.1f ms, ratio %.2f\n", kRows, Median(exportOurs),
                    Median(exportShell), Median(exportOurs) / Median(exportShell));
        std::printf("import of %d rows: %.1f ms, one sqlite3 transaction %.1f ms, ratio %.2f\n", kRows,
                    Median(importOurs), Median(importShell), Median(importOurs) / Median(importShell));
        // The sizes show whether the two exports wrote comparable amounts of data.
        std::printf("file sizes: export %ju bytes, sqlite3 -csv %ju bytes\n",
                    static_cast<std::uintmax_t>(fs::file_size(csv)), static_cast<std::uintmax_t>(fs::file_size(shellCsv)));
    }
    // Uninstalled while the objects still exist, and after the block above has destroyed the
    // application.
    FileChooser::Install(nullptr);
    DialogService::Install(nullptr);
    PromptService::Install(nullptr);
    fs::remove_all(root);
    return 0;
}

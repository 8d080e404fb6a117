#include "library/jobs/RegistrationJob.h"

#include "library/db/Schema.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/jobs/MediaFields.h"
#include "library/jobs/RegistrationBatch.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/readings/RomajiTable.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "library/search/ThumbnailPath.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/CommandIds.h"
#include "platform/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/PromptService.h"
#include "platform/ResolvedPost.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"
#include "shared/XmlDoc.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const kFileDateFormat = "%Y-%m-%d %H:%M:%S";

std::string Quote(std::string_view text) { return "'" + EscapeSqlQuotes(text) + "'"; }

// Whether `path` lies below `folder` (whole folders only, compared exactly).
bool IsBelowFolder(std::string_view path, std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return false;
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Names that are not UTF-8 can be neither stored nor shown: the log shows them
// as well as it can.
bool CheckUtf8Path(const std::string& path)
{
    if (IsValidUtf8(path))
        return true;
    g_streamOut.Warning("ファイル名が UTF-8 ではないため登録しませんでした。%s", DecodeLegacyText(path).c_str());
    return false;
}

// What the file system says about a path before anything opens it.
enum class FileState { Regular, Missing, Other, Unreadable };

FileState ReadFileState(const std::string& path, struct stat& status)
{
    status = {};
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        status = {};
        return error == ENOENT || error == ENOTDIR ? FileState::Missing : FileState::Unreadable;
    }
    return S_ISREG(status.st_mode) ? FileState::Regular : FileState::Other;
}

// ReadFileState, with the warning a file that has gone before its registration gets.
FileState ReadRegistrableState(const std::string& path, struct stat& status)
{
    const FileState state = ReadFileState(path, status);
    if (state == FileState::Missing)
        g_streamOut.Warning("ファイルが見つからないため登録しませんでした。%s", path.c_str());
    return state;
}

std::string FileDate(const struct stat& status) { return FormatLocalTime(kFileDateFormat, status.st_mtime); }

// Commits the registrations waiting in the batch once the first has waited long
// enough; called before work that may take a while.
void CommitBatchIfDue(CQuazelDoc& doc)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    doc.m_registrationBatch.CommitIfDue(app.m_db);
}

void CommitBatch(CQuazelDoc& doc)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    doc.m_registrationBatch.Commit(app.m_db);
}

// The id SQLite gave the row just inserted on this connection; the caller holds
// the database lock, so no other insert came between.
int LastInsertedId(CppSQLite3DB& db)
{
    CppSQLite3Query query = db.ExecQuery("SELECT last_insert_rowid() AS id");
    return query.Eof() ? 0 : query.GetIntField("id");
}

struct NamedRow {
    int movieId = 0;
    std::string path;
    std::string hash;
};

// The movies of that name, in the order the database returns them.
std::vector<NamedRow> ReadRowsByName(const std::string& name)
{
    std::vector<NamedRow> rows;
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query =
            app.m_db.ExecQuery(SelectMoviesByName(name));
        for (; !query.Eof(); query.NextRow())
            rows.push_back({query.GetIntField("movie_id"), query.GetStringField("movie_path"),
                            query.GetStringField("hash")});
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
    return rows;
}

// A file moved or renamed outside the program: a row of the same name and
// content whose file is gone takes the new path. The id of that row, or 0.
int TakeOverMovedRow(CQuazelDoc& doc, const std::vector<NamedRow>& rows, const std::string& hash,
                     const std::string& storedPath)
{
    CQuazelApp& app = theApp();
    for (const NamedRow& row : rows) {
        if (row.hash != hash)
            continue;
        // Outside the lock: the test may wait for a slow drive.
        if (doc.IsMovieAvailable(app.DecodeVolumePath(row.path), true))
            continue;
        DatabaseLockGuard lock(app.m_dbLock);
        // Another library may have been opened meanwhile.
        if (doc.IsWorkerHeld())
            return 0;
        try {
            int changed = 0;
            doc.m_registrationBatch.Write(app.m_db, [&] {
                changed = app.m_db.ExecDML("UPDATE movie SET movie_path = " + Quote(storedPath) +
                                           " WHERE movie_id = " + std::to_string(row.movieId) +
                                           " AND movie_path = " + Quote(row.path));
            });
            if (changed <= 0)
                continue;
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            continue;
        }
        PostStatusText("move : " + row.path + " >> " + storedPath, 0);
        return row.movieId;
    }
    return 0;
}

bool HasRowWithHash(const std::string& hash)
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        return !app.m_db.ExecQuery(SelectMovieByHash(hash)).Eof();
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

// The files named in the duplicates question; the rest are counted.
constexpr std::size_t kNamedDuplicates = 10;

// Asks the user on the user-interface thread, without waiting for the answer.
void ReportDuplicates(const std::vector<std::string>& files)
{
    std::string text = "重複と思われるファイルを " + std::to_string(files.size()) + "個 検出しました。\n\n";
    for (std::size_t i = 0; i < files.size() && i < kNamedDuplicates; ++i)
        text += files[i] + "\n";
    if (files.size() > kNamedDuplicates)
        text += "ほか " + std::to_string(files.size() - kNamedDuplicates) + "個\n";
    text += "\n「表示メニュー＞重複ファイル」で詳細情報を確認できます。";
    if (!PostToUiThread([text] {
            PromptService::Current().Ask(text, std::string(), PromptIcon::Information, PromptButtons::Ok);
        }))
        g_streamOut.Warning("%s", text.c_str());
}

using FolderId = std::pair<dev_t, ino_t>;

bool ScanFolder(CQuazelDoc& doc, const std::string& folder, int& added, int& duplicates, bool includeSubfolders,
                std::set<FolderId>& entered)
{
    namespace fs = std::filesystem;
    if (doc.IsWorkerHeld())
        return false;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return true;
    // A link back up the tree would otherwise be followed for ever.
    if (!entered.insert({status.st_dev, status.st_ino}).second)
        return true;
    if (!CheckUtf8Path(folder))
        return true;
    PostStatusText("checking : " + folder, 0);

    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        g_streamOut.Warning("フォルダの内容を読み込めませんでした。%s", folder.c_str());
        return true;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const std::string entry = it->path().string();
        std::error_code statusError;
        const fs::file_status entryStatus = it->status(statusError);
        if (fs::is_directory(entryStatus)) {
            if (includeSubfolders && !ScanFolder(doc, entry, added, duplicates, true, entered))
                return false;
        } else if (fs::is_regular_file(entryStatus)) {
            if (!RegisterFile(doc, duplicates, entry, added))
                return false;
        }
        // Anything else (FIFO, socket, device, broken link) is never opened.
    }
    if (error)
        g_streamOut.Warning("フォルダの内容を読み込めませんでした。%s", folder.c_str());
    return true;
}

}  // namespace

bool ProcessRegistrationQueue(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    const std::optional<RegisterJob> job = doc.PeekJob(doc.m_registerQueue);
    if (!job)
        return false;

    int added = 0;
    int duplicates = 0;
    if (PathIsFolder(job->m_strPath))
        ScanFolderForRegistration(doc, job->m_strPath, added, duplicates, job->m_bSubfolders);
    else
        RegisterFile(doc, duplicates, job->m_strPath, added);
    if (doc.IsWorkerHeld()) {
        // What was registered stays; the path is done again from its start.
        CommitBatch(doc);
        return false;
    }

    doc.FinishJob(doc.m_registerQueue, *job);
    if (added > 0) {
        PostToMainFrame(WM_COMMAND, ID_SEARCH, 0);
        PostToMainFrame(WM_QZ_TRAY_BALLOON, 1, 0);
    }
    // The duplicates of a batch (files dropped or copied in together) are told in
    // one question once the queue is empty. The worker does not wait for the
    // answer: registration goes on while the box is open.
    std::vector<std::string> found;
    bool queueEmpty = false;
    {
        std::lock_guard lock(doc.m_queueLock);
        queueEmpty = doc.m_registerQueue.empty();
        if (queueEmpty)
            found.swap(doc.m_foundDuplicates);
    }
    // Nothing more to add to the batch for now.
    if (queueEmpty)
        CommitBatch(doc);
    if (!found.empty())
        ReportDuplicates(found);
    return true;
}

bool ScanFolderForRegistration(CQuazelDoc& doc, const std::string& folder, int& added, int& duplicates,
                               bool includeSubfolders)
{
    std::set<FolderId> entered;
    return ScanFolder(doc, folder, added, duplicates, includeSubfolders, entered);
}

bool RegisterFile(CQuazelDoc& doc, int& duplicates, const std::string& path, int& added)
{
    if (doc.IsWorkerHeld())
        return false;
    if (!CheckUtf8Path(path))
        return true;
    const CQuazelDoc::JobSettings settings = doc.GetJobSettings();
    if (IsBelowFolder(path, settings.bookmarkFolder))
        return RegisterBookmark(doc, path);

    const PathParts parts = PathParts::FromPath(path);
    if (!doc.IsExtensionAccepted(parts.extension))
        return true;
    // Thumbnail sheets are never registered.
    if (parts.GetExtensionLower() == "jpg" && IsBelowFolder(path, settings.thumbFolder))
        return true;

    struct stat status {};
    // A missing file's rename notice, if any, has been handled already; a row
    // now would stay beside the one of its new name.
    const FileState state = ReadRegistrableState(path, status);
    if (state == FileState::Missing || state == FileState::Other)
        return true;

    CommitBatchIfDue(doc);
    CQuazelApp& app = theApp();
    const std::string fullPath = parts.GetFullPath();
    const std::string name = AsciiLower(parts.name);
    const std::string storedPath = app.GetRealCasePath(app.EncodeVolumePath(fullPath));

    // Paths keep their case: only the very same path is this file's row.
    int movieId = 0;
    std::string hash;
    const std::vector<NamedRow> rows = ReadRowsByName(name);
    for (const NamedRow& row : rows) {
        if (row.path == storedPath) {
            movieId = row.movieId;
            hash = row.hash;
            break;
        }
    }

    if (movieId == 0) {
        if (state == FileState::Unreadable)
            g_streamOut.Warning("ファイルパスが制限長を超えています、いくつかの機能が使えなくなります。%s", path.c_str());
        // A file still being written is hashed once it has settled; the batch
        // does not wait for it.
        hash = app.ComputeFileHash(fullPath, true, [&doc] {
            CommitBatchIfDue(doc);
            return doc.IsWorkerHeld();
        });
        if (doc.IsWorkerHeld())
            return false;
        if (!rows.empty())
            movieId = TakeOverMovedRow(doc, rows, hash, storedPath);
        if (doc.IsWorkerHeld())
            return false;
    }

    if (movieId == 0) {
        if (settings.checkConflict && !hash.empty() && HasRowWithHash(hash)) {
            ++duplicates;
            std::lock_guard lock(doc.m_queueLock);
            doc.m_foundDuplicates.push_back(fullPath);
        }

        CommitBatchIfDue(doc);
        CXmlDoc block;
        if (!GetMediaFields(&doc.m_hHelperProcess, block, doc.m_timeoutSeconds, fullPath))
            g_streamOut.Warning("メディア情報の取得に失敗しました。%s", fullPath.c_str());
        std::vector<MediaField> fields;
        ReadMediaFields(block, fullPath, fields);
        // A program ended by the stop leaves the file for the next run.
        if (doc.IsWorkerHeld())
            return false;

        std::string columns;
        std::string values;
        for (const MediaField& field : fields) {
            columns += ", " + std::string(field.column);  // from the fixed list only
            values += ", " + Quote(field.value);
        }
        const std::string kana = doc.GetKanaReading(parts.name);
        const std::string roma = KanaToRomaji(kana);
        const std::string sql = "INSERT INTO movie(movie_name, movie_path, kana, roma, hash" + columns +
                                ", last_date, file_date, regist_date, score) VALUES(" + Quote(name) + ", " +
                                Quote(storedPath) + ", " + Quote(kana) + ", " + Quote(roma) + ", " + Quote(hash) +
                                values + ", CURRENT_TIMESTAMP, " + Quote(FileDate(status)) +
                                ", CURRENT_TIMESTAMP, 0)";
        DatabaseLockGuard lock(app.m_dbLock);
        // Another library may have been opened while the programs ran.
        if (doc.IsWorkerHeld())
            return false;
        try {
            doc.m_registrationBatch.Write(app.m_db, [&] {
                app.m_db.ExecDML(sql);
                doc.AddToMovieCount(1);
                movieId = LastInsertedId(app.m_db);
            });
            ++added;
            PostToActiveView(WM_QZ_FILE_REGISTERED, static_cast<std::uintptr_t>(movieId), 0);
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    if (doc.IsWorkerHeld())
        return false;

    if (movieId > 0 && settings.autoThumbnails && settings.thumbRows > 0 && settings.thumbColumns > 0) {
        const std::string sheet = MakeThumbnailPath(settings, parts.name, hash, settings.thumbWidth,
                                                    settings.thumbHeight, settings.thumbColumns, settings.thumbRows);
        struct stat sheetStatus {};
        if (::stat(sheet.c_str(), &sheetStatus) != 0) {
            // Database lock, then queue lock: the job is queued for a row that exists.
            DatabaseLockGuard lock(app.m_dbLock);
            doc.QueueThumbnail(fullPath, movieId, false, 0, 0, 0, 0);
        }
    }
    return true;
}

bool RegisterBookmark(CQuazelDoc& doc, const std::string& path)
{
    if (doc.IsWorkerHeld())
        return false;
    if (!CheckUtf8Path(path))
        return true;
    const PathParts parts = PathParts::FromPath(path);
    if (parts.GetExtensionLower() != "jpg")
        return true;
    struct stat status {};
    const FileState state = ReadRegistrableState(path, status);
    if (state == FileState::Missing || state == FileState::Other)
        return true;

    CQuazelApp& app = theApp();
    const std::string name = AsciiLower(parts.name);
    const std::string byName = SelectBookmarkByName(name);
    {
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            if (!app.m_db.ExecQuery(byName).Eof())
                return true;
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            return true;
        }
    }

    const std::string kana = doc.GetKanaReading(parts.name);
    const std::string sql = "INSERT INTO bookmark(movie_name, movie_path, kana, roma, file_date, regist_date, "
                            "last_date) VALUES(" +
                            Quote(name) + ", " + Quote(parts.GetFileName()) + ", " + Quote(kana) + ", " +
                            Quote(KanaToRomaji(kana)) + ", " + Quote(FileDate(status)) +
                            ", CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
    DatabaseLockGuard lock(app.m_dbLock);
    if (doc.IsWorkerHeld())
        return false;
    try {
        // Checked again under the lock: the name may have come in meanwhile.
        if (!app.m_db.ExecQuery(byName).Eof())
            return true;
        int bookmarkId = 0;
        doc.m_registrationBatch.Write(app.m_db, [&] {
            app.m_db.ExecDML(sql);
            bookmarkId = LastInsertedId(app.m_db);
        });
        PostToActiveView(WM_QZ_BOOKMARK_REGISTERED, static_cast<std::uintptr_t>(bookmarkId), 0);
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
    return true;
}

std::string SelectMoviesByName(const std::string& name)
{
    return "SELECT movie_id, movie_path, hash FROM movie WHERE " + std::string(kNameLookup) + " AND movie_name = "
           + Quote(name);
}

std::string SelectMovieByHash(const std::string& hash)
{
    return "SELECT movie_path FROM movie WHERE " + std::string(kHashLookup) + " AND hash = " + Quote(hash);
}

std::string SelectBookmarkByName(const std::string& name)
{
    return "SELECT movie_id FROM bookmark WHERE " + std::string(kNameLookup) + " AND movie_name = " + Quote(name);
}

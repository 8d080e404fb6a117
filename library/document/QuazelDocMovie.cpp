// The document's movie services for skins and commands: the movie object of a
// result row, the summary of one movie, and the search history.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/search/FileUrl.h"
#include "library/document/QuazelApp.h"
#include "library/search/ScriptEscape.h"
#include "library/document/SelectionSource.h"
#include "shared/StreamOut.h"
#include "library/search/ThumbnailPath.h"
#include "platform/DatabaseLock.h"
#include "shared/FileUtil.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>

namespace {

// The longest a text value is shown in the result list. A longer one (a damaged
// or foreign row) is cut there: a page cannot take rows of many megabytes, and
// one such row would leave the whole list empty.
constexpr std::size_t kMaxShownTextBytes = 65536;

// The stored movie_path taken apart for display, not decoded: a volume path
// shows the drive "::" and a folder that begins with its volume label.
struct ShownPath {
    std::string drive;  // "::" for a volume path, else empty
    std::string dir;    // from after the drive through the last "/"
    std::string title;  // the file name without its extension, case kept
    std::string ext;    // "." and the extension in lower case; empty without a "."
};

ShownPath SplitStoredPath(std::string_view stored)
{
    ShownPath shown;
    if (stored.substr(0, 2) == "::") {
        shown.drive = "::";
        stored.remove_prefix(2);
    }
    std::string_view fileName = stored;
    if (const std::size_t slash = stored.rfind('/'); slash != std::string_view::npos) {
        shown.dir = stored.substr(0, slash + 1);
        fileName = stored.substr(slash + 1);
    }
    const std::size_t dot = fileName.rfind('.');
    shown.title = fileName.substr(0, dot);
    if (dot != std::string_view::npos)
        shown.ext = "." + AsciiLower(fileName.substr(dot + 1));
    return shown;
}

// A value placed between single quotes: made HTML-safe first when asked.
std::string ScriptText(std::string_view value, bool html)
{
    return EscapeJsString(html ? EscapeHtml(value) : value);
}

// Each tag between double quotes, joined by ", ". Tags are separated by CR LF
// pairs or lone CRs or LFs; empty pieces are no tags.
std::string FormatTagList(std::string_view stored, bool html)
{
    std::string list;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && stored[i] != '\r' && stored[i] != '\n')
            continue;
        if (i > start) {
            if (!list.empty())
                list += ", ";
            list += '"';
            list += ScriptText(stored.substr(start, i - start), html);
            list += '"';
        }
        start = i + 1;
    }
    return list;
}

// Bytes from KiB without overflow: a damaged row must not wrap to a negative size.
std::int64_t KiBToBytes(std::int64_t kib)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1024;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / 1024;
    if (kib > kMax)
        return std::numeric_limits<std::int64_t>::max();
    if (kib < kMin)
        return std::numeric_limits<std::int64_t>::min();
    return kib * 1024;
}

std::string FormatHistoryTime(const std::tm& time)
{
    char buffer[32];
    const std::size_t size = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &time);
    return std::string(buffer, size);
}

} // namespace

std::string CQuazelDoc::FormatMovieObject(const CppSQLite3Query& query, int offset, bool html, int width,
                                          int height, int columns, int rows)
{
    const std::int64_t movieId = query.GetInt64Field("movie_id");
    const std::string storedPath = query.GetStringField("movie_path");
    const ShownPath shown = SplitStoredPath(storedPath);
    // Only the result list (HTML text) cuts: what a script reads with its own
    // command is the whole value, which it may store back.
    std::string cut;
    auto displayed = [&](const char* column) {
        std::string value = query.GetStringField(column);
        if (html && value.size() > kMaxShownTextBytes) {
            cut += std::string(cut.empty() ? "" : ", ") + column + " (" + std::to_string(value.size()) + " バイト)";
            value = CutUtf8(value, kMaxShownTextBytes) + "…";
        }
        return value;
    };
    auto text = [&](const char* column) { return ScriptText(displayed(column), html); };
    // Dates are the program's own texts, but a row may hold anything: escaped too.
    auto date = [&](const char* column) { return EscapeJsString(query.GetStringField(column)); };

    // The sheet is named by the file title as it is on disk, never by the
    // lower-case movie_name: on a case-sensitive disk they name two files. A
    // row without a sheet name shows none until the worker has made one.
    const std::string sheet =
        MakeThumbnailPath(*this, shown.title, query.GetStringField("hash"), width, height, columns, rows);
    std::string thum = sheet.empty() ? std::string() : PathToFileUrl(sheet);
    std::string thumAmp;
    for (char c : thum)
        thumAmp += c == '&' ? std::string_view("&amp;") : std::string_view(&c, 1);

    const bool selected = m_pSelection != nullptr && movieId >= std::numeric_limits<int>::min()
        && movieId <= std::numeric_limits<int>::max() && m_pSelection->IsMovieSelected(static_cast<int>(movieId));
    const bool exists = IsMovieAvailable(theApp().DecodeVolumePath(storedPath), false);
    const std::int64_t lengthSec = query.GetInt64Field("movie_length");
    const std::int64_t sizeKb = query.GetInt64Field("movie_size");
    const auto lengthForText = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(lengthSec, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));

    std::string o;
    o.reserve(1024);
    o += "{\t\t\t'id':'" + std::to_string(movieId) + "','offset':'" + std::to_string(offset) + "','thum':'"
        + EscapeJsString(thumAmp) + "',";
    o += "\t\t\t'drive':'" + ScriptText(shown.drive, html) + "','dir':'" + ScriptText(shown.dir, html)
        + "','title':'" + ScriptText(shown.title, html) + "','ext':'" + ScriptText(shown.ext, html) + "',";
    o += "\t\t\t'orgTitle':'" + text("title") + "','artist':'" + text("artist") + "','album':'" + text("album")
        + "','grouping':'" + text("grouping") + "',";
    o += "\t\t\t'writer':'" + text("writer") + "','genre':'" + text("genre") + "','track':'" + text("track")
        + "','camera':'" + text("camera") + "','createTime':'" + text("create_time") + "',";
    o += "\t\t\t'container':'" + text("container") + "','video':'" + text("video") + "','audio':'"
        + text("audio") + "','extra':'" + text("extra") + "',";
    o += "\t\t\t'kana':'" + text("kana") + "','comments':['" + text("comment1") + "','" + text("comment2")
        + "','" + text("comment3") + "'],";
    o += "\t\t\t'select':'" + std::string(selected ? "1" : "0") + "','exist':'" + (exists ? "1" : "0")
        + "','score':'" + std::to_string(query.GetInt64Field("score")) + "','tags':["
        + FormatTagList(displayed("tag"), html) + "],";
    o += "\t\t\t'len':'" + FormatDuration(lengthForText) + "','size':'" + FormatByteSize(KiBToBytes(sizeKb))
        + "',";
    o += "\t\t\t'lenSec':'" + std::to_string(lengthSec) + "','sizeKb':'" + std::to_string(sizeKb) + "',";
    o += "\t\t\t'viewCount':'" + std::to_string(query.GetInt64Field("view_count")) + "','fileDate':'"
        + date("file_date") + "','accessDate':'" + date("last_date") + "','registDate':'" + date("regist_date")
        + "'\t\t}";
    if (!cut.empty() && m_cutForDisplay.insert(movieId).second)
        g_streamOut.Warning("ID %lld のテキストが長すぎるため、一覧には %zu バイトまでを表示します: %s",
                            static_cast<long long>(movieId), kMaxShownTextBytes, cut.c_str());
    return o;
}

bool CQuazelDoc::GetMovieInfo(MovieInfo& info, int movieId)
{
    info = MovieInfo{};
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        CppSQLite3Query query = app.m_db.ExecQuery("SELECT * FROM movie WHERE movie_id = " + std::to_string(movieId));
        if (query.Eof())
            return false;
        MovieInfo read;
        read.m_movieId = query.GetIntField("movie_id");
        read.m_score = query.GetIntField("score");
        read.m_path = PathParts::FromPath(app.DecodeVolumePath(query.GetStringField("movie_path")));
        read.m_strTag = query.GetStringField("tag");
        read.m_strHash = query.GetStringField("hash");
        info = std::move(read);
        return true;
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
        return false;
    }
}

void CQuazelDoc::AddSearchHistory(const std::string& rawText, const ILocalClock& clock)
{
    const std::string text(TrimChars(rawText));
    if (text.empty())
        return;
    const std::string now = FormatHistoryTime(clock.LocalNow());
    m_strSessionTime = now;

    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        // Only searches strictly before this second count as the previous one, so
        // the same text entered twice within a second is recorded twice.
        std::string previous;
        {
            CppSQLite3Query query = app.m_db.ExecQuery(
                "SELECT find_text FROM history WHERE find_date < '" + EscapeSqlQuotes(now)
                + "' ORDER BY find_date DESC LIMIT 1");
            if (!query.Eof())
                previous = query.GetStringField("find_text");
        }
        if (text == previous)
            return;

        const std::string quoted = EscapeSqlQuotes(text);
        bool known = false;
        {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT * FROM findfact WHERE find_text = '" + quoted + "'");
            known = !query.Eof();
        }
        if (known) {
            app.m_db.ExecDML("UPDATE findfact SET find_count=find_count+1, last_date='" + EscapeSqlQuotes(now)
                             + "' WHERE find_text='" + quoted + "'");
        } else {
            app.m_db.ExecDML("INSERT INTO findfact VALUES('" + quoted + "', 1, '" + EscapeSqlQuotes(now) + "')");
        }
        app.m_db.ExecDML("INSERT INTO history(find_text, find_date) VALUES('" + quoted + "', '"
                         + EscapeSqlQuotes(now) + "')");
    } catch (const CppSQLite3Exception& e) {
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
}

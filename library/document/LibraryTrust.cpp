#include "library/document/LibraryTrust.h"

#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Query.h"
#include "library/document/LibraryFolders.h"
#include "library/document/ProtectedFolders.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// The rows the consent covers, in the order they are read and digested.
const char* const kPlayerAttrs[] = {"playerPrg", "playerParam"};
const char* const kFolderAttrs[] = {"thum", "download", "bookmark"};
// A tag-bar button whose text begins with this runs the rest in the skin page.
constexpr std::string_view kScriptPrefix = "qz://";
// How much of a script the question shows.
constexpr std::size_t kShownScriptBytes = 200;

// An absolute path with "." and ".." applied and the links of its existing part
// resolved, without a trailing "/" ("/" stays). A relative path is taken against
// the current folder, as the file system would.
std::string Canonical(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error)
        resolved = fs::absolute(fs::path(path), error).lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether `path` lies below `folder` (whole components, not the folder itself).
bool IsBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return folder == "/" || path[folder.size()] == '/';
}

void AddLengthPrefixed(QByteArray& data, const std::string& text)
{
    data += QByteArray::number(static_cast<qulonglong>(text.size()));
    data += ':';
    data += QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string LibraryRows::Value(const std::string& attr) const
{
    for (const auto& [name, value] : system) {
        if (name == attr)
            return value;
    }
    return {};
}

bool LibraryRows::Has(const std::string& attr) const
{
    return std::any_of(system.begin(), system.end(), [&](const auto& row) { return row.first == attr; });
}

CLibraryTrust::CLibraryTrust(const std::string& libraryPath, const std::string& programFolder,
                             const std::string& homeFolder)
    : m_libraryFolder(Canonical(PathParts::FromPath(libraryPath).folder)),
      m_programFolder(Canonical(programFolder)),
      m_protected(homeFolder.empty() ? GetProtectedFolders(programFolder)
                                     : std::vector<std::string>{"/", homeFolder, programFolder})
{
}

LibraryRows CLibraryTrust::ReadRows(CppSQLite3DB& db)
{
    LibraryRows rows;
    std::vector<const char*> attrs(std::begin(kPlayerAttrs), std::end(kPlayerAttrs));
    attrs.insert(attrs.end(), std::begin(kFolderAttrs), std::end(kFolderAttrs));
    for (const char* attr : attrs) {
        // The attribute names are the program's own constants.
        CppSQLite3Query query = db.ExecQuery(std::string("SELECT value FROM system WHERE attr='") + attr + "'");
        if (!query.Eof())
            rows.system.emplace_back(attr, query.GetStringField("value"));
    }
    CppSQLite3Query query = db.ExecQuery("SELECT dir, auto, watch, sub FROM watch ORDER BY dir");
    for (; !query.Eof(); query.NextRow()) {
        rows.watch.push_back({query.GetStringField("dir"), query.GetStringField("auto"),
                              query.GetStringField("watch"), query.GetStringField("sub")});
    }
    CppSQLite3Query tags = db.ExecQuery("SELECT group_id, title, contents FROM tagbar");
    for (; !tags.Eof(); tags.NextRow()) {
        // Read as the tag bar reads it: a group (above 0) is never a button,
        // whatever its text.
        if (tags.GetIntField("group_id") > 0)
            continue;
        std::string title = tags.GetStringField("title");
        std::string contents = tags.GetStringField("contents");
        const std::string_view text = contents.empty() ? title : contents;
        if (text.substr(0, kScriptPrefix.size()) == kScriptPrefix)
            rows.scripts.emplace_back(std::move(title), std::move(contents));
    }
    // The order the editor writes the buttons in is not what they do.
    std::sort(rows.scripts.begin(), rows.scripts.end(),
              [](const auto& a, const auto& b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    return rows;
}

std::string CLibraryTrust::Digest(const LibraryRows& rows)
{
    QByteArray data;
    for (const auto& [attr, value] : rows.system) {
        AddLengthPrefixed(data, attr);
        AddLengthPrefixed(data, value);
    }
    data += "watch";
    for (const auto& row : rows.watch) {
        for (const std::string& field : row)
            AddLengthPrefixed(data, field);
    }
    // Added only when there are scripts: the digests remembered for libraries
    // without any stay valid.
    if (!rows.scripts.empty()) {
        data += "tagbar";
        for (const auto& [title, contents] : rows.scripts) {
            AddLengthPrefixed(data, title);
            AddLengthPrefixed(data, contents);
        }
    }
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

bool CLibraryTrust::IsProtected(const std::string& folder) const
{
    return folder.empty() || WouldDeleteProtectedFolder(folder, m_protected);
}

bool CLibraryTrust::IsOwnFolder(const std::string& folder) const
{
    if (folder.empty() || IsProtected(folder))
        return false;
    const std::string path = Canonical(folder);
    return IsBelow(path, m_libraryFolder) || IsBelow(path, m_programFolder);
}

std::vector<std::string> CLibraryTrust::ListOutside(const LibraryRows& rows, const std::string& libraryName) const
{
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(std::move(line));
    };
    // Only a named program runs: without one the player of the settings or the
    // desktop's application plays, and the parameter row is not used.
    if (const std::string program = rows.Value("playerPrg"); !program.empty()) {
        const std::string parameter = rows.Value("playerParam");
        add("プログラム: " + program + (parameter.empty() ? "" : " " + parameter));
    }
    const char* const kinds[] = {"thum", "download", "bookmark"};
    for (const char* kind : kinds) {
        const std::string folder = ResolveLibraryFolder(rows.Value(kind), kind, libraryName);
        if (!IsOwnFolder(folder))
            add("フォルダ: " + folder);
    }
    // A row without a folder names nothing that could be watched.
    for (const auto& row : rows.watch) {
        if (!row[0].empty() && !IsOwnFolder(row[0]))
            add("監視フォルダ: " + row[0]);
    }
    for (const auto& [title, contents] : rows.scripts) {
        // One line each, cut where it grows long: line breaks show as blanks.
        std::string text = contents.empty() ? title : contents;
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        std::string shown = CutUtf8(text, kShownScriptBytes);
        if (shown.size() < text.size())
            shown += "…";
        add("スクリプト: " + (contents.empty() ? shown : title + ": " + shown));
    }
    return lines;
}

/*
 * Installs a zip package in stages: the limits are checked, the zip is unpacked into a temporary
 * folder beside the installed skins, its layout is verified, and its files are then renamed into
 * place. The later steps work on open folder descriptors and single names, so that a link is
 * refused where a folder is expected. InstallSkinPackage owns the temporary folder and removes it
 * whether or not the steps before succeeded. ExtractTaglet is separate and works on text alone.
 */
#include "library/document/SkinPackage.h"

#include "library/document/QuazelApp.h"
#include "library/document/ZipHandle.h"
#include "shared/DirHandle.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"
#include "shared/UniqueFd.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Entry count and total unpacked size within the limits, read from the
// central directory before anything is written.
bool WithinLimits(const std::string& zipPath)
{
    const ZipHandle zip(unzOpen64(zipPath.c_str()));
    if (!zip)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry == 0
        || global.number_entry > kMaxPackageEntries) {
        g_streamOut.Error("パッケージの項目数が不正です（%llu）: %s",
                          static_cast<unsigned long long>(global.number_entry), zipPath.c_str());
        return false;
    }
    std::uint64_t total = 0;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        total += info.uncompressed_size;
        // Tested after each entry, so the sum stops at the first one that passes the limit; a
        // total of exactly kMaxPackageBytes is accepted.
        if (total > kMaxPackageBytes) {
            g_streamOut.Error("パッケージが大きすぎます: %s", zipPath.c_str());
            return false;
        }
    }
    return true;
}

// The names in a folder, without "." and "..".
bool ListFolder(int fd, std::vector<std::string>& names)
{
    // fdopendir takes over the descriptor it is given, so it gets a copy and the caller keeps its
    // own. The copy shares the read position with the original: listing the same descriptor a
    // second time would start at the end.
    const int copy = ::dup(fd);
    if (copy < 0)
        return false;
    const DirHandle dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return true;
}

// O_NOFOLLOW guards the last part of a path alone, which is enough because callers pass a single
// name. The result tests false when the open failed.
UniqueFd OpenFolderAt(int parent, const std::string& name)
{
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Moves the contents of `from` into `to`: folders are made or entered (never
// through a link), files replace files of the same name.
bool MoveContents(int from, int to, const std::string& where)
{
    // The names are collected before anything moves, so the renames below cannot disturb a folder
    // that is still being read.
    std::vector<std::string> names;
    if (!ListFolder(from, names))
        return false;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const std::string path = where + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            // An existing folder is merged into. EEXIST also comes for a file or a link of that
            // name; opening the target below then fails and ends the move.
            if (::mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST) {
                g_streamOut.Error("フォルダを作成できませんでした（%s）: %s", Reason(errno).c_str(), path.c_str());
                return false;
            }
            const UniqueFd source = OpenFolderAt(from, name);
            const UniqueFd target = OpenFolderAt(to, name);
            if (!source || !target) {
                g_streamOut.Error("フォルダを開けませんでした（%s）: %s", Reason(errno).c_str(), path.c_str());
                return false;
            }
            if (!MoveContents(source.get(), target.get(), path))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            // A rename needs both folders on one file system, which is why the staging folder lies
            // inside the skin folder. It replaces a link of that name itself, not the file the
            // link points to, and fails when a folder has the name. Files moved before a failure
            // stay where they were put.
            if (::renameat(from, name.c_str(), to, name.c_str()) != 0) {
                g_streamOut.Error("ファイルを置けませんでした（%s）: %s", Reason(errno).c_str(), path.c_str());
                return false;
            }
        } else {
            return false;   // ExtractZip writes only folders and files
        }
    }
    return true;
}

// Takes the package name from the first entry, holds every other entry to it, then compares that
// with what really lies in the staging folder. `name` may be set even when this returns false; the
// caller clears it.
bool InstallStaged(const std::string& staging, const std::string& skinFolder, const std::vector<std::string>& names,
                   std::string& name)
{
    if (names.empty())
        return false;
    const std::size_t slash = names.front().find('/');
    // "clock/a.css" names the package "clock"; an entry that starts with "/" would give an empty
    // name.
    if (slash == std::string::npos || slash == 0)
        return false;
    name = names.front().substr(0, slash);
    if (name == "." || name == "..")
        return false;
    // The slash belongs to the comparison: without it "clock2/a.css" would pass as part of
    // "clock".
    const std::string prefix = name + "/";
    for (const std::string& entry : names) {
        if (entry.compare(0, prefix.size(), prefix) != 0) {
            g_streamOut.Error("パッケージのフォルダの外の項目です: %s", entry.c_str());
            return false;
        }
    }
    const UniqueFd stage(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> top;
    // The folder itself must hold this one name and nothing else, whatever the list of entries
    // says.
    if (!stage || !ListFolder(stage.get(), top) || top != std::vector<std::string>{name})
        return false;
    const UniqueFd source = OpenFolderAt(stage.get(), name);
    const UniqueFd skin(::open(skinFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source || !skin)
        return false;
    if (::mkdirat(skin.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    // An existing skin folder that is a link (or no folder) is refused before anything moves.
    const UniqueFd target = OpenFolderAt(skin.get(), name);
    if (!target) {
        g_streamOut.Error("スキンのフォルダを開けませんでした（%s）: %s", Reason(errno).c_str(), name.c_str());
        return false;
    }
    return MoveContents(source.get(), target.get(), name);
}

}  // namespace

bool InstallSkinPackage(const std::string& zipPath, const std::string& skinFolder, std::string& name,
                        const CQuazelApp::ZipProgress& progress)
{
    name.clear();
    if (!WithinLimits(zipPath))
        return false;
    // The result is not looked at: mkdtemp fails below when the folder is not there.
    CreateFolderTree(skinFolder);
    std::string pattern = skinFolder;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += ".package-XXXXXX";
    // mkdtemp replaces the six X in place, so the real folder name is in `pattern` after the call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        g_streamOut.Error("作業フォルダを作成できませんでした（%s）: %s", Reason(errno).c_str(), skinFolder.c_str());
        return false;
    }
    const std::string staging = pattern;
    std::vector<std::string> names;
    const bool ok =
        CQuazelApp::ExtractZip(&names, staging, zipPath, progress) && InstallStaged(staging, skinFolder, names, name);
    // remove_all removes links themselves, never what they point to.
    std::error_code error;
    // The error_code form does not throw, and a failed clean-up does not change the result of the
    // installation.
    std::filesystem::remove_all(staging, error);
    if (!ok)
        name.clear();
    return ok;
}

bool ExtractTaglet(const std::string& text, std::string& title, std::string& contents)
{
    static const std::string kStart = "$tl>\n";
    static const std::string kEnd = "<$tl\n";
    const std::size_t start = text.find(kStart);
    const std::size_t end = text.find(kEnd);
    if (text.empty() || start == std::string::npos || end == std::string::npos)
        return false;
    const std::size_t from = start + kStart.size();
    // For "$tl>\nA\nB<$tl\n" the start is 0, `from` is 5 and the end is 8, which leaves "A\nB":
    // title "A", contents "B". The test keeps the subtraction from wrapping when the end marker
    // comes first.
    const std::string taglet = end > from ? text.substr(from, end - from) : std::string();
    const std::size_t lf = taglet.find('\n');
    if (lf == std::string::npos) {
        title.clear();
        contents = taglet;
    } else {
        title = taglet.substr(0, lf);
        contents = taglet.substr(lf + 1);
    }
    return true;
}

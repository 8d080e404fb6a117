// CQuazelApp::ExtractZip: skin and extension packages are zip files from the
// network, so every entry name is checked before anything is written, and the
// folders below the target are walked by descriptor without following a link.
#include "library/document/QuazelApp.h"
#include "library/document/ZipHandle.h"

#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// General-purpose flags of a zip entry.
constexpr unsigned long kFlagEncrypted = 0x0001;
constexpr unsigned long kFlagUtf8 = 0x0800;
// The "made by" host of entries whose upper external attributes are a Unix mode.
constexpr unsigned long kHostUnix = 3;
// The MS-DOS folder attribute.
constexpr unsigned long kDosFolder = 0x10;

// One entry, checked: its parts below the target, or why it is refused.
struct EntryPlan {
    // Holds no "", "." or ".." part, and at least one part when `refusal` is empty; ExtractZip
    // relies on that when it takes the last part as the file name.
    std::vector<std::string> parts;
    bool folder = false;
    std::string refusal;
};

std::string EntryName(const std::string& raw, unsigned long flags)
{
    // Decoding comes before any search for separators, because the second byte of a code page 932
    // character can equal a backslash.
    return (flags & kFlagUtf8) != 0 ? raw : DecodeCp932(raw);
}

// Turns an entry's name and attributes into a plan without touching the disk. The first rule that
// fails sets `refusal` and ends the check, so a caller must look at `refusal` before using the
// parts.
EntryPlan PlanEntry(const std::string& name, const unz_file_info64& info)
{
    EntryPlan plan;
    std::string path = name;
    // Backslashes count as separators, so "..\x" meets the same checks as "../x".
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    if ((info.flag & kFlagUtf8) != 0 && !IsValidUtf8(name)) {
        plan.refusal = "名前が UTF-8 ではありません";
        return plan;
    }
    if (path.empty()) {
        plan.refusal = "名前がありません";
        return plan;
    }
    if (path.front() == '/') {
        plan.refusal = "絶対パスです";
        return plan;
    }
    if (path.size() >= 2 && path[1] == ':') {
        plan.refusal = "ドライブ名が付いています";
        return plan;
    }
    // The system calls take the name as a C string and would cut it at a NUL, leaving a different
    // name from the one checked.
    if (path.find('\0') != std::string::npos) {
        plan.refusal = "名前に使えない文字があります";
        return plan;
    }
    // A trailing slash is enough to make a folder. The MS-DOS attribute counts only for an entry
    // without data, so contents are not dropped on its word alone.
    plan.folder = path.back() == '/' || ((info.external_fa & kDosFolder) != 0 && info.uncompressed_size == 0);
    if ((info.version >> 8) == kHostUnix) {
        // The upper 16 bits hold the Unix mode: 0x81A40000 gives 0x81A4, whose type bits 0x8000
        // mean a regular file. A type of 0 says nothing about the kind and is accepted below.
        const unsigned long type = (info.external_fa >> 16) & S_IFMT;
        if (type == S_IFLNK) {
            plan.refusal = "リンクです";
            return plan;
        }
        if (type != 0 && type != S_IFREG && type != S_IFDIR) {
            plan.refusal = "通常のファイルではありません";
            return plan;
        }
        if (type == S_IFDIR)
            plan.folder = true;
    }
    if ((info.flag & kFlagEncrypted) != 0 && !plan.folder) {
        plan.refusal = "暗号化されています";
        return plan;
    }
    std::size_t start = 0;
    // The bound includes the end of the string, where substr gives an empty part that is dropped.
    // "a//./b/" yields "a" and "b".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            plan.refusal = "\"..\" を含んでいます";
            plan.parts.clear();
            return plan;
        }
        if (!part.empty() && part != ".")
            plan.parts.push_back(part);
        start = slash + 1;
    }
    // Names such as "./" pass the earlier checks but leave nothing to create.
    if (plan.parts.empty())
        plan.refusal = "名前がありません";
    return plan;
}

// The entry's time: zip stores the local time of day of the packing machine.
timespec EntryTime(const unz_file_info64& info)
{
    std::tm tm{};
    // minizip gives the full year, while tm counts from 1900: 2024 becomes 124. The month is
    // zero-based in both, so it is taken over as it is.
    tm.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
    tm.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
    tm.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
    tm.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
    tm.tm_min = static_cast<int>(info.tmu_date.tm_min);
    tm.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    // A time that mktime cannot represent becomes the epoch, and the entry is still extracted.
    return timespec{seconds == static_cast<std::time_t>(-1) ? 0 : seconds, 0};
}

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Opens the folder of the first `count` parts below `root`, making the missing
// ones when `create` is set; a part that is a link or no folder fails.
UniqueFd OpenFolder(int root, const std::vector<std::string>& parts, std::size_t count, bool create,
                    std::string& error)
{
    // Works on a duplicate, so the caller's `root` stays open, and a count of 0 returns a
    // descriptor of the root itself.
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current; ++i) {
        // An existing name is no error at this point; the openat below finds out whether it really
        // is a folder.
        if (create && ::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            error = ErrnoText(errno);
            return UniqueFd();
        }
        // Each part is opened relative to the folder just opened, so a link put in place of a
        // parent later cannot redirect the walk.
        UniqueFd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            error = errno == ELOOP || errno == ENOTDIR ? "途中がフォルダではありません" : ErrnoText(errno);
            return UniqueFd();
        }
        current = std::move(next);
    }
    // Reached without a message only when duplicating the root failed, since the loop sets `error`
    // on its own failures.
    if (!current && error.empty())
        error = ErrnoText(errno);
    return current;
}

// Writes the current entry's data into a new file beside the target name and
// puts it in place, so an entry that fails half-way leaves the old file as it was.
// The new file's name is short and of its own: one made from the entry's name
// would pass the file system's 255 bytes for names that are themselves legal.
bool ExtractFile(void* zip, int folder, const std::string& name, const timespec& time, std::string& error)
{
    std::string temp;
    UniqueFd out;
    // Only a name already taken leads to another attempt; other errors end the loop at once.
    // O_EXCL makes sure the file is new and not a leftover with old contents.
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        temp = ".qz-entry-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
        out = UniqueFd(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out && errno != EEXIST)
            break;
    }
    if (!out) {
        error = ErrnoText(errno);
        return false;
    }
    auto discard = [&] { ::unlinkat(folder, temp.c_str(), 0); };

    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        error = "データを読めません";
        discard();
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read == 0)
            break;
        if (read < 0) {
            error = "データが壊れています";
            ok = false;
            break;
        }
        if (!WriteAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(read)))) {
            error = ErrnoText(errno);
            ok = false;
            break;
        }
    }
    // minizip reports a checksum mismatch only on closing, so the data counts as good after this
    // call and not before. Closing also happens after a failed read, and the `ok` tests below then
    // keep the first error text.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && closed == UNZ_CRCERROR) {
        error = "CRC が一致しません";
        ok = false;
    } else if (ok && closed != UNZ_OK) {
        error = "データを読めません";
        ok = false;
    }
    // The same time serves for access and modification. It is set after the last write, which
    // would otherwise replace it with the current time.
    const timespec times[2] = {time, time};
    if (ok && ::futimens(out.get(), times) != 0) {
        error = ErrnoText(errno);
        ok = false;
    }
    out = UniqueFd();
    // Renaming within one folder replaces an existing file in a single step, so the old or the new
    // contents are there, never a partial file.
    if (ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno == EISDIR ? "同じ名前のフォルダがあります" : ErrnoText(errno);
        ok = false;
    }
    if (!ok)
        discard();
    return ok;
}

// A folder's time, kept until the files inside it have been written.
struct FolderTime {
    std::vector<std::string> parts;
    timespec time;
};

}  // namespace

// Goes through the archive once: read the entry's header, plan it, then create the folder or write
// the file. A refused or failed entry only clears `allWritten` and the loop goes on, while an
// unreadable header ends it. Folder times are applied after the loop, even when it ended early.
bool CQuazelApp::ExtractZip(std::vector<std::string>* names, const std::string& targetFolder,
                            const std::string& zipPath, const ZipProgress& progress)
{
    ZipHandle zip(unzOpen64(zipPath.c_str()));
    if (!zip) {
        g_streamOut.Error("zip ファイルを開けませんでした: %s", zipPath.c_str());
        return false;
    }
    CreateFolderTree(targetFolder);
    // The descriptor decides whether the target is usable, and everything below is opened relative
    // to it. Links are followed in the target path itself, but not below it.
    const UniqueFd root(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        const std::string reason = ErrnoText(errno);
        g_streamOut.Error("展開先のフォルダを開けませんでした（%s）: %s", reason.c_str(), targetFolder.c_str());
        return false;
    }

    bool allWritten = true;
    std::vector<FolderTime> folderTimes;
    unz_global_info64 global{};
    // When the count cannot be read, `progress` gets a total of 0 and extraction still goes ahead.
    const std::uint64_t total = unzGetGlobalInfo64(zip.get(), &global) == UNZ_OK ? global.number_entry : 0;
    std::uint64_t done = 0;
    int status = unzGoToFirstFile(zip.get());
    for (; status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        // Called before each entry with the number already dealt with, refused ones included:
        // three entries give 0, 1 and 2 of 3. The closing 3 of 3 follows after the loop, and only
        // when everything was written.
        if (progress && !progress(done++, total)) {
            allWritten = false;
            // Marks the stop as a regular end, so that it is not logged below as a broken zip
            // file.
            status = UNZ_END_OF_LIST_OF_FILE;
            break;
        }
        unz_file_info64 info{};
        // The first call only learns the length of the name, and the second fills a buffer of that
        // size. A break here leaves `status` at UNZ_OK, which the check after the loop reports as
        // a broken file.
        if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            allWritten = false;
            break;
        }
        std::string raw(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip.get(), &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            allWritten = false;
            break;
        }
        const std::string name = EntryName(raw, info.flag);
        if (names != nullptr)
            names->push_back(name);

        const EntryPlan plan = PlanEntry(name, info);
        if (!plan.refusal.empty()) {
            g_streamOut.Warning("展開しませんでした（%s）: %s", plan.refusal.c_str(), name.c_str());
            allWritten = false;
            continue;
        }
        const timespec time = EntryTime(info);
        std::string error;
        bool ok = false;
        if (plan.folder) {
            // An entry for a folder opens its whole path, creating what is missing; the descriptor
            // itself is not needed any further.
            ok = static_cast<bool>(OpenFolder(root.get(), plan.parts, plan.parts.size(), true, error));
            if (ok)
                folderTimes.push_back(FolderTime{plan.parts, time});
        } else {
            // Parent folders are created here as well, since an archive may list a file without an
            // entry for its folder.
            const UniqueFd folder = OpenFolder(root.get(), plan.parts, plan.parts.size() - 1, true, error);
            ok = folder && ExtractFile(zip.get(), folder.get(), plan.parts.back(), time, error);
        }
        if (ok) {
            g_streamOut.Output("展開しました: %s", name.c_str());
        } else {
            g_streamOut.Error("展開に失敗しました（%s）: %s", error.c_str(), name.c_str());
            allWritten = false;
        }
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        g_streamOut.Error("zip ファイルが壊れています: %s", zipPath.c_str());
        allWritten = false;
    } else if (allWritten && progress) {
        progress(done, total);
    }

    // Folder times last: the files written into a folder change its time.
    for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) {
        std::string error;
        // Nothing is created at this stage, and a folder that can no longer be reached just keeps
        // its current time without changing the result.
        const UniqueFd parent = OpenFolder(root.get(), it->parts, it->parts.size() - 1, false, error);
        const timespec times[2] = {it->time, it->time};
        if (parent)
            ::utimensat(parent.get(), it->parts.back().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return allWritten;
}

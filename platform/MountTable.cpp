/*
 * Turns mountinfo text into a list of mounts and finds the one that holds a path. Load reads the
 * text and passes it to FromText, which indexes the volume labels once, then parses line by line
 * and adds the network, removable and label facts to each entry. Those lookups use the device
 * numbers, type and decoded paths that parsing has filled in, so parsing comes first. Entries keep
 * the order of the lines, which FindMount relies on to choose between mounts on the same point.
 */
#include "platform/MountTable.h"

#include "shared/TextConvert.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The fields are views into the line and must not outlive it. Runs of blanks give no empty fields.
// Escaped blanks such as \040 are still encoded here, so a path stays one field.
std::vector<std::string_view> SplitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > at)
            fields.push_back(line.substr(at, stop - at));
        at = stop + 1;
    }
    return fields;
}

// Both numbers must fill their side of the colon completely: "98:0" gives 98 and 0, while "98:",
// ":0" and "98:0x" fail. The outputs may already be partly written when it returns false.
bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const char* end = text.data() + text.size();
    auto r1 = std::from_chars(text.data(), text.data() + colon, major);
    auto r2 = std::from_chars(text.data() + colon + 1, end, minor);
    return r1.ec == std::errc() && r1.ptr == text.data() + colon && r2.ec == std::errc() && r2.ptr == end;
}

// The folder itself does not count, and the character after the prefix must be a slash, so
// "/media2/x" is not under "/media". The folder "/" matches no ordinary path here, which is why
// FindMount tests the root separately.
bool StartsWithFolder(std::string_view path, std::string_view folder)
{
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder
        && path[folder.size()] == '/';
}

// Network file systems, and the FUSE file systems that reach another machine.
bool IsNetworkType(std::string_view type)
{
    static const char* const kTypes[] = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "coda",
        "9p", "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.rclone",
        "fuse.s3fs", "fuse.glusterfs", "fuse.curlftpfs", "fuse.davfs2",
        "fuse.gvfsd-fuse", "fuse.ceph", "fuse.smbnetfs", "fuse.afpfs"};
    for (const char* t : kTypes)
        if (type == t)
            return true;
    return false;
}

// Looks at the first character only; a missing or empty file counts as no.
bool ReadsOne(const fs::path& file)
{
    std::ifstream in(file);
    char c = 0;
    return in.get(c) && c == '1';
}

// A partition has no "removable" of its own; its disk, the folder above, has.
bool IsRemovableDevice(const std::string& sysfsRoot, unsigned major, unsigned minor)
{
    // Major 0 marks file systems without a block device, such as tmpfs, so there is nothing to
    // look up in sysfs.
    if (major == 0)
        return false;
    // The entry under dev/block is a link. It has to be resolved first, because only in the real
    // path is the parent of a partition its disk: ".../block/sdb/sdb1" leads to ".../block/sdb".
    std::error_code ec;
    const fs::path device = fs::canonical(
        fs::path(sysfsRoot) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec)
        return false;
    if (fs::exists(device / "removable", ec))
        return ReadsOne(device / "removable");
    return ReadsOne(device.parent_path() / "removable");
}

// Both maps are filled with emplace, so when two labels lead to one device the first one read
// stays.
struct LabelIndex {
    std::map<std::string, std::string> byPath;                        // device path -> label
    std::map<std::pair<unsigned, unsigned>, std::string> byNumber;    // block device -> label
};

LabelIndex ReadLabels(const std::string& folder)
{
    LabelIndex index;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return index;
    for (const fs::directory_entry& entry : it) {
        const std::string label = DecodeLabelName(entry.path().filename().string());
        std::error_code linkError;
        const fs::path target = fs::canonical(entry.path(), linkError);
        if (linkError || label.empty())
            continue;
        index.byPath.emplace(target.string(), label);
        // The device number means something only for a block device; any other target can be found
        // by its path alone.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            index.byNumber.emplace(std::make_pair(major(st.st_rdev), minor(st.st_rdev)), label);
    }
    return index;
}

// The path is tried first, then the device number, which still finds the label when the source
// name does not exist as a file or resolves to a different path.
std::string FindLabel(const LabelIndex& labels, const MountEntry& mount)
{
    // Sources such as "tmpfs" or "server:/share" are not absolute paths, and resolving them would
    // look in the current directory.
    if (!mount.source.empty() && mount.source[0] == '/') {
        std::error_code ec;
        const fs::path device = fs::canonical(mount.source, ec);
        if (!ec) {
            auto it = labels.byPath.find(device.string());
            if (it != labels.byPath.end())
                return it->second;
        }
    }
    if (mount.major != 0) {
        auto it = labels.byNumber.find({mount.major, mount.minor});
        if (it != labels.byNumber.end())
            return it->second;
    }
    return {};
}

// One line of mountinfo:
// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
bool ParseLine(std::string_view line, MountEntry& mount)
{
    const std::vector<std::string_view> f = SplitBlanks(line);
    // Six fixed fields come first, then any number of optional ones up to a lone "-". In the line
    // above, "-" is field 7, so the type is field 8 and the source field 9.
    size_t separator = 6;
    while (separator < f.size() && f[separator] != "-")
        ++separator;
    // Also true when no "-" was found, since the separator then equals the field count.
    if (separator + 2 >= f.size())
        return false;
    if (!ParseDevice(f[2], mount.major, mount.minor))
        return false;
    mount.mountPoint = DecodeMountInfoField(f[4]);
    if (mount.mountPoint.empty() || mount.mountPoint[0] != '/')
        return false;
    // Stops at one character so that the root stays "/".
    while (mount.mountPoint.size() > 1 && mount.mountPoint.back() == '/')
        mount.mountPoint.pop_back();
    mount.fsType = DecodeMountInfoField(f[separator + 1]);
    mount.source = DecodeMountInfoField(f[separator + 2]);
    return true;
}

} // namespace

std::string DecodeMountInfoField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2])
            && IsOctal(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank. Three octal digits can reach 511,
            // and values above 255 do not fit a byte, so they stay as written.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                // Skips the three digits; the loop steps over the backslash. Decoded output is not
                // scanned again, so \134040 becomes the literal text \040.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string DecodeLabelName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = HexDigitValue(name[i + 2]);
            const int low = HexDigitValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                // For \x20 this is 2 << 4 | 0 = 32, a blank.
                out += static_cast<char>(high << 4 | low);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::shared_ptr<const MountTable> MountTable::Load(const MountSources& sources)
{
    // A file that cannot be opened leaves the text empty, which gives a table without mounts.
    std::ifstream in(sources.mountInfo, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return FromText(text.str(), sources);
}

std::shared_ptr<const MountTable> MountTable::FromText(std::string_view mountInfo,
                                                       const MountSources& sources)
{
    const LabelIndex labels = ReadLabels(sources.byLabelFolder);
    std::vector<MountEntry> mounts;
    size_t at = 0;
    while (at < mountInfo.size()) {
        const size_t end = mountInfo.find('\n', at);
        const size_t stop = end == std::string_view::npos ? mountInfo.size() : end;
        MountEntry mount;
        if (ParseLine(mountInfo.substr(at, stop - at), mount)) {
            mount.network = IsNetworkType(mount.fsType);
            // The folder tests come first, so sysfs is read only for mounts outside these two
            // folders.
            mount.removable = StartsWithFolder(mount.mountPoint, "/media")
                || StartsWithFolder(mount.mountPoint, "/run/media")
                || IsRemovableDevice(sources.sysfsRoot, mount.major, mount.minor);
            mount.label = FindLabel(labels, mount);
            mounts.push_back(std::move(mount));
        }
        at = stop + 1;
    }
    return std::make_shared<const MountTable>(std::move(mounts));
}

const MountEntry* MountTable::FindMount(std::string_view path) const
{
    if (path.empty() || path[0] != '/')
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& m : m_mounts) {
        const std::string& mp = m.mountPoint;
        const bool holds = mp == "/" || path == mp || StartsWithFolder(path, mp);
        // With equal lengths the later entry replaces the earlier one; a plain > would return the
        // hidden mount.
        if (holds && (!best || mp.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

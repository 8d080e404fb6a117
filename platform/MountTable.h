// An immutable snapshot of the mounted file systems: where each is mounted, its
// label, and whether it is removable or on the network. Volume paths and drive
// checks ask it which mount a path lies on; MountWatcher keeps a current one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MountEntry {
    std::string mountPoint;   // decoded, no trailing "/" except for "/"
    std::string source;       // the mounted device or remote name, decoded
    std::string fsType;
    std::string label;        // volume label from the by-label folder; may be empty
    unsigned major = 0;
    unsigned minor = 0;
    bool removable = false;   // removable block device, or mounted under /media, /run/media
    bool network = false;     // a network or remote file system type
};

// Where a snapshot is read from; tests point these into a temporary folder.
struct MountSources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysfsRoot = "/sys";
    std::string byLabelFolder = "/dev/disk/by-label";
};

class MountTable {
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountEntry> mounts) : m_mounts(std::move(mounts)) {}

    // Reads a snapshot. Unreadable sources give fewer facts (no mounts, no
    // labels, nothing removable); malformed lines are skipped.
    static std::shared_ptr<const MountTable> Load(const MountSources& sources = {});
    // The same from mountinfo text already read; sysfs and labels come from `sources`.
    static std::shared_ptr<const MountTable> FromText(std::string_view mountInfo,
                                                      const MountSources& sources);

    // Every mount in the order it was mounted.
    const std::vector<MountEntry>& Mounts() const { return m_mounts; }

    // The mount holding an absolute path: the longest mount point that is the
    // path itself or a whole-folder prefix of it ("/media/usb" holds
    // "/media/usb/x", not "/media/usb2/x"). Of two mounts on one point the later
    // one, which hides the other, wins. Null for a relative path or no match.
    // The entry lives as long as the table.
    const MountEntry* FindMount(std::string_view path) const;

private:
    std::vector<MountEntry> m_mounts;
};

// Undoes the octal escapes (\040 for a blank, \011, \012, \134) that the kernel
// writes into mount points and sources; anything else is kept as written.
std::string DecodeMountInfoField(std::string_view field);
// Undoes the \xNN escapes of by-label folder names; anything else is kept.
std::string DecodeLabelName(std::string_view name);

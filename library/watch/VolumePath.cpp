#include "library/watch/VolumePath.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kVolumePrefix = "::";

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsAsciiCaseBlind(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

std::string WithoutTrailingSlash(std::string_view mountPoint)
{
    while (mountPoint.size() > 1 && mountPoint.back() == '/')
        mountPoint.remove_suffix(1);
    return std::string(mountPoint);
}

bool IsListed(const std::vector<std::string>& list, const std::string& mountPoint)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& m) { return WithoutTrailingSlash(m) == mountPoint; });
}

// A label that survives the round trip: not empty, short enough for decoding to
// accept, and without the "/" that ends a label in the stored form.
bool IsUsableLabel(const std::string& label)
{
    return !label.empty() && label.size() <= kMaxVolumeLabelBytes
        && label.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Removable or forced mounts are candidates, network mounts never are, and an
// ignored mount is never used in either direction.
bool IsCandidate(const VolumeContext& context, const MountEntry& mount)
{
    if (mount.network || IsListed(context.ignoredMounts, mount.mountPoint))
        return false;
    return mount.removable || IsListed(context.forcedMounts, mount.mountPoint);
}

// mount point + rest, where rest is "" or begins with "/".
std::string JoinBelow(const std::string& mountPoint, std::string_view rest)
{
    if (mountPoint == "/")
        return rest.empty() ? std::string("/") : std::string(rest);
    return mountPoint + std::string(rest);
}

} // namespace

std::string EncodeVolumePath(const VolumeContext& context, const std::string& path)
{
    if (!context.mounts)
        return path;
    const MountEntry* mount = context.mounts->FindMount(path);
    if (!mount || !IsCandidate(context, *mount) || !IsUsableLabel(mount->label))
        return path;
    // The root mount's point is the leading "/" itself; elsewhere the rest
    // begins with "/" or is empty (the mount point itself).
    std::string_view rest(path);
    rest.remove_prefix(mount->mountPoint == "/" ? 0 : mount->mountPoint.size());
    std::string encoded = std::string(kVolumePrefix) + mount->label;
    encoded += rest.empty() ? std::string_view("/") : rest;
    return encoded;
}

std::string DecodeVolumePath(const VolumeContext& context, const std::string& stored)
{
    if (stored.compare(0, kVolumePrefix.size(), kVolumePrefix) != 0)
        return stored;
    const size_t slash = stored.find('/', kVolumePrefix.size());
    if (slash == std::string::npos || !context.mounts)
        return stored;
    const std::string_view label = std::string_view(stored).substr(kVolumePrefix.size(), slash - kVolumePrefix.size());
    if (label.empty() || label.size() > kMaxVolumeLabelBytes)
        return stored;
    const MountTable& table = *context.mounts;
    for (const MountEntry& mount : table.Mounts()) {
        if (!IsCandidate(context, mount) || !EqualsAsciiCaseBlind(mount.label, label))
            continue;
        // A mount hidden by a later one on the same point cannot be reached.
        if (table.FindMount(mount.mountPoint) != &mount)
            continue;
        return JoinBelow(mount.mountPoint, std::string_view(stored).substr(slash));
    }
    return stored;
}

std::string GetRealCasePath(const std::string& path)
{
    if (path.compare(0, kVolumePrefix.size(), kVolumePrefix) != 0)
        return path;
    std::string result = path;
    const size_t end = std::min(result.find('/'), result.size());
    // Only ASCII letters change: bytes of multibyte characters stay as they are.
    std::transform(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(end), result.begin(), AsciiUpper);
    return result;
}

/*
 * Splits paths into folder, name and extension, joins them again, and answers two questions about
 * whole paths: which mount point holds one, and where a relative one leads. Split and GetFullPath
 * share one convention, a folder stored without its final "/" except for the root, and
 * AssignFolderPath keeps to it. Apart from Exists and the reading of the mount table, everything
 * here is text work that never touches the disk.
 */
#include "shared/PathParts.h"

#include "shared/FileStatus.h"
#include "shared/TextConvert.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

// The searches below look for the ASCII bytes "/" and "." only; in UTF-8 no
// byte of a multibyte character falls in the ASCII range, so a byte search
// never splits a character.

PathParts PathParts::FromPath(std::string_view path)
{
    PathParts parts;
    parts.Split(path);
    return parts;
}

void PathParts::Split(std::string_view path)
{
    // "/a/b/" thus splits into "/a" and "b", while a lone "/" is kept and becomes folder "/" with
    // an empty name.
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::string_view component = path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        folder.clear();
    } else {
        // A file directly in the root keeps "/" as its folder, so the joined
        // path stays absolute.
        folder = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
        component = path.substr(slash + 1);
    }
    // Searching the last component alone keeps a dot in a folder name out of it: "/a.b/c" has no
    // extension. "x.tar.gz" gives "x.tar" and "gz"; ".conf" gives an empty name and "conf".
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos) {
        name = component;
        extension.clear();
    } else {
        name = component.substr(0, dot);
        extension = component.substr(dot + 1);
    }
}

std::string PathParts::GetFullPath() const
{
    std::string path = folder;
    // The root already ends in "/", and an empty folder must add none, or a relative name would
    // turn absolute.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += GetFileName();
    return path;
}

std::string PathParts::GetFileName() const
{
    return extension.empty() ? name : name + "." + extension;
}

void PathParts::SetFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        name = fileName;
        // Setting "clip" on a file with extension "mp4" therefore gives "clip.mp4".
        return;
    }
    name = fileName.substr(0, dot);
    extension = fileName.substr(dot + 1);
}

std::string PathParts::GetExtensionLower() const
{
    return AsciiLower(extension);
}

bool PathParts::Exists() const
{
    return PathExists(GetFullPath());
}

void AssignFolderPath(PathParts& parts, std::string_view folderPath)
{
    while (folderPath.size() > 1 && folderPath.back() == '/')
        folderPath.remove_suffix(1);
    parts.folder = folderPath;
}

namespace {

// Mount points in /proc/self/mountinfo escape blank, tab, newline and
// backslash as a backslash and three octal digits.
std::string DecodeMountField(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1])
            && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // Each digit carries three bits: \040 is 4 << 3 = 32, a blank.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3)
                                     | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// A match must end at a component boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not
// "/mnt/ab". The root is handled first because its own "/" is already that boundary.
bool IsUnder(std::string_view path, std::string_view mountPoint)
{
    if (mountPoint == "/")
        return true;
    return path.substr(0, mountPoint.size()) == mountPoint
        && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::string GetDriveRoot(std::string_view path, const char* mountInfo)
{
    if (path.substr(0, 2) == "::")
        return "::";
    if (path.empty() || path.front() != '/')
        return {};
    std::ifstream in(mountInfo);
    std::string best;
    std::string line;
    while (std::getline(in, line)) {
        // Fields: id, parent id, major:minor, root, mount point, ...
        std::istringstream fields(line);
        // Splitting at blanks works because those inside a mount point are still escaped; decoding
        // has to wait until after it.
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        mountPoint = DecodeMountField(mountPoint);
        if (mountPoint.empty() || mountPoint.front() != '/')
            continue;
        // Mounts nest, so the longest match wins: with "/" and "/home" mounted, "/home/x" lies on
        // "/home".
        if (IsUnder(path, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}

bool ResolveRelativePath(std::string_view base, std::string& out, std::string_view relative)
{
    if (!relative.empty() && relative.front() == '/') {
        out = relative;
        return true;
    }
    // From base "/opt/app/bin/prog", the relative "../lib/x" starts at "/opt/app/bin/", drops to
    // "/opt/app/" and ends as "/opt/app/lib/x".
    const std::size_t baseSlash = base.rfind('/');
    std::string path(baseSlash == std::string_view::npos ? std::string_view() : base.substr(0, baseSlash + 1));
    while (!relative.empty()) {
        const std::size_t end = relative.find('/');
        // A segment keeps its "/", so a final ".." or "." without one matches neither test below
        // and is refused as a name beginning with a dot.
        const std::string_view segment =
            end == std::string_view::npos ? relative : relative.substr(0, end + 1);
        relative.remove_prefix(segment.size());
        if (segment == "../") {
            // Remove the last folder with its separator; the root has none.
            if (path.empty() || path == "/")
                return false;
            // The path ends in "/" here, so the search starts one character before it. A relative
            // "lib/" has no earlier "/" and shrinks to nothing.
            const std::size_t previous = path.rfind('/', path.size() - 2);
            path.resize(previous == std::string::npos ? 0 : previous + 1);
        } else if (segment == "./") {
            continue;
        } else if (segment.front() == '.') {
            return false;
        } else {
            path += segment;
        }
    }
    out = std::move(path);
    return true;
}

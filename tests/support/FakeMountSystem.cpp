#include "tests/support/FakeMountSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Spaces separate mountinfo fields, so "My Disk" becomes "My\040Disk". The backslash is escaped as
// well, or a name holding a literal "\040" would read back as a space.
std::string EscapeMountField(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ': out += "\\040"; break;
        case '\t': out += "\\011"; break;
        case '\n': out += "\\012"; break;
        case '\\': out += "\\134"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string FakeMountSystem::AddPartition(const std::string& disk, const std::string& name,
                                          unsigned major, unsigned minor, bool removable,
                                          const std::string& labelName)
{
    const std::string diskFolder = "sys/devices/virtual/block/" + disk;
    // The removable flag belongs to the whole disk, one folder above the partition.
    m_dir.write(diskFolder + "/removable", removable ? "1\n" : "0\n");
    m_dir.write(diskFolder + "/" + name + "/partition", "1\n");
    fs::create_directories(m_dir.file("sys/dev/block"));
    // The target is relative to sys/dev/block, so two steps up reach sys. create_symlink throws if
    // the link exists, so a number pair can be added once per object.
    fs::create_symlink("../../devices/virtual/block/" + disk + "/" + name,
                       m_dir.file("sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor)));
    const std::string device = m_dir.write("dev/" + name, "");
    if (!labelName.empty()) {
        fs::create_directories(m_dir.file("dev/disk/by-label"));
        fs::create_symlink("../../" + name, m_dir.file("dev/disk/by-label/" + labelName));
    }
    return device;
}

void FakeMountSystem::AddMount(const std::string& mountPoint, const std::string& source,
                               unsigned major, unsigned minor, const std::string& fsType)
{
    // Serves as both mount id and peer group: the first line starts "20 1" and carries
    // "shared:20".
    const int id = m_nextId++;
    AddRawLine(std::to_string(id) + " 1 " + std::to_string(major) + ":" + std::to_string(minor)
               + " / " + EscapeMountField(mountPoint) + " rw,relatime shared:" + std::to_string(id)
               + " - " + fsType + " " + EscapeMountField(source) + " rw");
}

void FakeMountSystem::AddRawLine(const std::string& line)
{
    m_mountInfo += line + "\n";
}

MountSources FakeMountSystem::Sources() const
{
    MountSources sources;
    // Holds the lines added so far; a mount added later needs another call.
    sources.mountInfo = m_dir.write("mountinfo", m_mountInfo);
    sources.sysfsRoot = m_dir.file("sys");
    sources.byLabelFolder = m_dir.file("dev/disk/by-label");
    return sources;
}

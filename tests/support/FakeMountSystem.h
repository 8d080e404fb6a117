// A made-up mount table with its sysfs device folders and by-label links, all in
// a temporary folder, so that tests of mount classification and volume paths
// can describe removable, fixed and network mounts that this machine lacks.
#pragma once

#include "platform/MountTable.h"
#include "tests/support/TempDir.h"

#include <string>

class FakeMountSystem {
public:
    // A partition (whole disk `disk`, partition `name`) with the given numbers.
    // `labelName` is the by-label entry as udev writes it ("My\x20Disk"); empty
    // for none. Returns the device's path, to be used as a mount source.
    std::string AddPartition(const std::string& disk, const std::string& name,
                             unsigned major, unsigned minor, bool removable,
                             const std::string& labelName = {});
    // A mountinfo line for `mountPoint` (escaped here as the kernel does).
    void AddMount(const std::string& mountPoint, const std::string& source,
                  unsigned major, unsigned minor, const std::string& fsType = "ext4");
    // A line written exactly as given.
    void AddRawLine(const std::string& line);
    // Writes the mountinfo file and names the three sources.
    MountSources Sources() const;

    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_mountInfo;
    int m_nextId = 20;
};

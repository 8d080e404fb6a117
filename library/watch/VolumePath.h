// Paths on removable volumes are stored as "::LABEL/dir/a.mp4", so a library
// keeps its files when a stick comes back under another mount point. Every path
// written to the management file is encoded here and every one read is decoded.
#pragma once

#include "platform/MountTable.h"

#include <memory>
#include <string>
#include <vector>

// What volume paths depend on: the current mounts and the mount points named by
// the settings IgnoreDrive (never volume paths) and ForceDrive (fixed mounts
// treated as removable). A trailing "/" on a listed mount point is ignored.
struct VolumeContext {
    std::shared_ptr<const MountTable> mounts;   // null: nothing mounted is known
    std::vector<std::string> ignoredMounts;
    std::vector<std::string> forcedMounts;
};

// Labels longer than this are never encoded, because decoding refuses them.
inline constexpr size_t kMaxVolumeLabelBytes = 63;

// "::" + label + the path below the mount point, when the path lies on a
// labelled removable or forced mount that is neither ignored nor on the
// network; otherwise the path unchanged. Any thread.
std::string EncodeVolumePath(const VolumeContext& context, const std::string& path);

// The path on the first mount (in mount order) whose label equals the stored
// one without regard to ASCII case and that could have produced it; the text
// unchanged when it is no volume path or the volume is not mounted. Any thread.
std::string DecodeVolumePath(const VolumeContext& context, const std::string& stored);

// The form stored in the management file: a volume path gets its label in
// capitals; any other path is returned unchanged, because it already carries
// the spelling it has on disk and a case-blind lookup could pick another file.
std::string GetRealCasePath(const std::string& path);

// The content hash of a library file: CRC-32 of its first 131072 bytes as eight
// lower-case hex digits. Registration stores it, sheet names carry it, and
// qzthumb prints it.
#pragma once

#include <functional>
#include <string>

// Bytes of a file that go into its content hash.
inline constexpr size_t kFileHashBytes = 131072;

// The hash of a regular file, or "" when it is not one or cannot be read.
// With `wait`, a file changed within the last two seconds is taken to be still
// written by another program: the call waits until its size and modification
// time have stayed the same for two seconds, and gives "" as soon as `stop`
// returns true. `stop` may be empty (never stop). Blocks the calling thread.
std::string ComputeFileHash(const std::string& path, bool wait,
                            const std::function<bool()>& stop = {});

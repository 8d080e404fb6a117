// Writing files whole: the one write loop every module uses, and the one way a
// file is replaced so that a reader sees either the old or the new content,
// never half of one (settings, key maps, thumbnail sheets, covers, pictures).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes all of `bytes` to `fd`, going on after short writes and interrupted
// calls. False on the first error (errno tells which; EIO when the descriptor
// took nothing).
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file at `path` by one holding `bytes`, so that no reader ever
// sees a half-written file: the bytes go to a new temporary file beside the
// target (created with O_EXCL, never one someone else made), are flushed to
// the disk, and the temporary file is renamed over the target. A file that is
// replaced keeps its permissions; a new one gets those of any new file (0666
// less the umask). A link at `path` is replaced, not written through. On every
// failure the temporary file is removed, the target stays as it was, and the
// result is false (errno tells why).
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same for content that is produced while it is written: `write` gets the
// temporary file's descriptor and returns false to give the file up.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write);

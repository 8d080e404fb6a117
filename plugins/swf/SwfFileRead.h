// Reading an SWF file from disk: only regular files are opened (a FIFO or
// device is refused at once, without blocking), and never more than the
// caller's limit is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Up to `limit` bytes from the start of the regular file `path` into `out`.
// False when the path is no regular file or cannot be read.
bool ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& out);

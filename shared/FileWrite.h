// Writing files whole: the one write loop every module uses, and the one way a
// file is replaced so that a reader sees either the old or the new content,
// never half of one (settings, key maps, thumbnail sheets, covers, pictures).
#pragma once

#include <string_view>

// Writes all of `bytes` to `fd`, going on after short writes and interrupted
// calls. False on the first error (errno tells which; EIO when the descriptor
// took nothing).
bool WriteAll(int fd, std::string_view bytes);

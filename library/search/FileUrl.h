// Paths sent to pages travel as percent-encoded "file:" URLs, and paths read back
// from a page (an image's resolved src) come back through FileUrlToPath. Used by
// the movie object, the script results and the sheet hit test.
#pragma once

#include <string>
#include <string_view>

// "file://" + the absolute path with '%', '#', '?', the blank, '"', '<', '>',
// '\', '^', '`', '{', '}', '|', control bytes and every non-ASCII byte written
// as "%" and two upper-case hexadecimal digits; other printable ASCII stays.
std::string PathToFileUrl(std::string_view path);

// The path of a "file:" URL with an empty or "localhost" host, every "%XX"
// decoded and any query or fragment dropped; empty for any other URL and for a
// path that would hold a zero byte.
std::string FileUrlToPath(std::string_view url);

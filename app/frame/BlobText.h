// The byte-to-text encoding of the command-bar layout stored in the library's
// sysbin table: a first byte with an offset, then each byte less the offset,
// with 0x00, 0x01 and 0x27 escaped, so the text holds no NUL and no quote. The
// frame's layout save and load use it.
#pragma once

#include <string>

// Never empty; an empty input gives one offset byte.
std::string EncodeBlobText(const std::string& bytes);
// False, with `error` "Cannot decode binary", for a text the encoder cannot have made.
bool DecodeBlobText(const std::string& text, std::string& bytes, std::string& error);

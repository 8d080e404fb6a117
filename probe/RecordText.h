// The one way analysers write texts into a ProbeInfo: appending an entry to a
// list, setting the container or the failure message, and setting the length.
// Every text is made valid UTF-8 and cut to its field, so the record's
// invariants hold whatever the analysers found in a file.
#pragma once

#include "probe/ProbeInfo.h"

#include <string>
#include <string_view>

enum class ProbeList { Video, Audio, Extra };

// Bytes taken from a file (names, titles, user data) as UTF-8: kept when valid,
// else decoded as code page 932 when every byte decodes, else each byte that
// starts no valid sequence becomes '?'.
std::string CleanOutsideText(std::string_view bytes);

// Appends `text` at index count of the list and raises the count; false, with
// nothing written, when the list is full. The text is cut at 511 bytes.
bool AppendEntry(ProbeInfo& info, ProbeList list, std::string_view text);

// Number of entries in use, kept within the list's capacity even when a caller
// filled the record badly.
int ListCount(const ProbeInfo& info, ProbeList list);
int ListCapacity(ProbeList list);
// The entry's text, read within its 512 bytes.
std::string_view ListEntry(const ProbeInfo& info, ProbeList list, int index);

void SetContainer(ProbeInfo& info, std::string_view text);  // cut at 31 bytes
void SetMessage(ProbeInfo& info, std::string_view text);    // cut at 511 bytes

// Keeps a finite length that is not negative; any other value becomes -1.0
// (the length cannot be told).
void SetDuration(ProbeInfo& info, double seconds);

// A NUL-terminated field read within its size: a field without a NUL yields
// its first size - 1 bytes.
std::string_view FieldText(const char* field, std::size_t size);

/*
 * Passes the cover bytes to the shared atomic file writer.
 */
#include "tools/tagpeek/CoverFile.h"

#include "shared/FileWrite.h"

bool WriteCoverFile(const std::string& path, std::string_view bytes)
{
    return WriteFileAtomically(path, bytes);
}

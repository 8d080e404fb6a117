/*
 * Builds a path under a folder from a name a page gave, adding one checked component at a time; a
 * refused component returns an empty string, never the part built so far.
 */
#include "skinhost/mainview/ScriptFileName.h"

#include "shared/FileUtil.h"

#include <algorithm>

std::string ResolveScriptFileName(std::string_view name, std::string_view folder)
{
    constexpr std::string_view kTrimmed = "./\\";
    const std::size_t first = name.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    name = name.substr(first, name.find_last_not_of(kTrimmed) - first + 1);

    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    bool firstComponent = true;
    std::size_t pos = 0;
    // Both separators end a component, and the last one sets pos past the size, which ends the
    // loop. Name "a\.//b" in folder "/t" gives "/t/a/b".
    while (pos <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", pos), name.size());
        const std::string_view component = name.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (!IsPathComponent(component))
            return {};
        if (!firstComponent)
            path += '/';
        path += component;
        firstComponent = false;
    }
    return path;
}

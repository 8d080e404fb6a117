/*
 * Turns a stored folder setting into a path, testing for empty first because front() needs a
 * character.
 */
#include "library/document/LibraryFolders.h"

#include "library/document/QuazelApp.h"
#include "shared/PathParts.h"

std::string ResolveLibraryFolder(const std::string& value, const char* kind, const std::string& libraryName)
{
    const std::string& appDir = theApp().m_strAppDir;
    if (value.empty())
        return appDir + kind + "/" + libraryName;
    if (value.front() == '/')
        return value;
    std::string resolved;
    if (ResolveRelativePath(appDir, resolved, value))
        return resolved;
    // When resolving fails the parts are simply joined, so m_strAppDir must end with "/".
    return appDir + value;
}

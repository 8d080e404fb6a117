/*
 * Builds page paths below the program folder, giving an empty string when IsPathComponent refuses
 * the name, so callers must check for that.
 */
#include "library/document/PagePaths.h"

#include "library/document/QuazelApp.h"
#include "shared/FileUtil.h"

std::string MakeSkinPagePath(const std::string& name)
{
    if (!IsPathComponent(name))
        return {};
    return theApp().m_strAppDir + "skin/" + name + "/" + name + ".htm";
}

std::string MakeExtensionPagePath(const std::string& name)
{
    if (!IsPathComponent(name))
        return {};
    return theApp().m_strAppDir + "skin/#" + name + "/" + name + ".htm";
}

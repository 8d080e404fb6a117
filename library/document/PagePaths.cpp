#include "library/document/PagePaths.h"

#include "library/document/QuazelApp.h"

namespace {

// A name that stays one folder inside "skin/".
bool IsFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

std::string MakeSkinPagePath(const std::string& name)
{
    if (!IsFolderName(name))
        return {};
    return theApp().m_strAppDir + "skin/" + name + "/" + name + ".htm";
}

std::string MakeExtensionPagePath(const std::string& name)
{
    if (!IsFolderName(name))
        return {};
    return theApp().m_strAppDir + "skin/#" + name + "/" + name + ".htm";
}

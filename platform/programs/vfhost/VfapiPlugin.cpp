#include "platform/programs/vfhost/VfapiPlugin.h"

#include <dlfcn.h>

bool CVfapiPlugin::Load(const std::string& path, std::string& error)
{
    // dlopen searches the library path for a bare name; a plug-in is named
    // by its path, so a name without a folder means the current one.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // Kept loaded to the end: the drawing libraries a plug-in pulls in keep
    // process-wide caches that unloading them would strand.
    m_library.reset(::dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!m_library) {
        const char* reason = ::dlerror();
        error = "cannot load the plug-in: " + std::string(reason ? reason : path);
        return false;
    }
    const auto getInfo = LibrarySymbol<VfapiGetPluginInfoFn>(m_library, kVfapiGetPluginInfoName);
    const auto getFunc = LibrarySymbol<VfapiGetPluginFuncFn>(m_library, kVfapiGetPluginFuncName);
    if (getInfo == nullptr || getFunc == nullptr) {
        error = "the plug-in lacks vfGetPluginInfo or vfGetPluginFunc";
        return false;
    }
    m_info = VfapiPluginInfo{};
    m_info.size = sizeof m_info;
    if (getInfo(&m_info) != kVfapiOk) {
        error = "the plug-in refused its information structure";
        return false;
    }
    m_functions = VfapiFunctionTable{};
    m_functions.size = sizeof m_functions;
    if (getFunc(&m_functions) != kVfapiOk || m_functions.openFile == nullptr || m_functions.closeFile == nullptr ||
        m_functions.getFileInfo == nullptr || m_functions.getStreamInfo == nullptr ||
        m_functions.readData == nullptr) {
        error = "the plug-in refused its function table";
        return false;
    }
    return true;
}

// A frame-source plug-in loaded with dlopen: both exports are looked up and
// asked for their structures, whose size fields must be accepted, before
// the plug-in's five entry points are used.
#pragma once

#include "platform/vfapi/Vfapi.h"
#include "shared/LibraryHandle.h"

#include <string>

class CVfapiPlugin {
public:
    // Loads the plug-in at `path`; false, with the reason in `error`, when
    // it does not load or an export is missing or refuses its structure.
    bool Load(const std::string& path, std::string& error);

    const VfapiPluginInfo& Info() const { return m_info; }
    const VfapiFunctionTable& Functions() const { return m_functions; }

private:
    LibraryHandle m_library;
    VfapiPluginInfo m_info{};
    VfapiFunctionTable m_functions{};
};

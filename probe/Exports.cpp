// The seven functions libvidsonde.so exports. Each is a thin wrapper: the work
// lies in detection, the dispatch and the renderers. Nothing here runs at load
// time.
#include "probe/VidsondeApi.h"

#include "probe/Dispatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "probe/Renderers.h"

#include <cstring>
#include <string>

namespace {

void CopyToCallerText(char* out, const std::string& text)
{
    std::memcpy(out, text.c_str(), text.size() + 1);
}

} // namespace

extern "C" {

int32_t GetDllVersion() { return kVidsondeVersion; }

void SetPath(const char* folder)
{
    if (folder == nullptr)
        return;
    const std::size_t n = ::strnlen(folder, sizeof g_iniDir);
    if (n >= sizeof g_iniDir)
        return;
    std::memcpy(g_iniDir, folder, n + 1);
}

void GetFileFormat(ProbeInfo* info)
{
    if (info != nullptr)
        DetectFileFormat(*info);
}

void GetFileInfo(ProbeInfo* info)
{
    if (info != nullptr)
        DispatchFileInfo(*info, BuiltInAnalysers());
}

void GetFileInfoAuto(ProbeInfo* info)
{
    GetFileFormat(info);
    GetFileInfo(info);
}

void ConvertOne(const ProbeInfo* info, char* out)
{
    if (info == nullptr || out == nullptr)
        return;
    std::string text(out);
    RenderRecordOneLine(*info, text);
    CopyToCallerText(out, text);
}

void ConvertFull(const ProbeInfo* info, char* out)
{
    if (info == nullptr || out == nullptr)
        return;
    std::string text(out);
    RenderRecordFull(*info, text);
    CopyToCallerText(out, text);
}

} // extern "C"

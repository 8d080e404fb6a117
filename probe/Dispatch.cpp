#include "probe/Dispatch.h"

#include "probe/ProbeUnknown.h"
#include "probe/RecordText.h"

#include <string>

namespace {

constexpr AnalyserEntry kAnalysers[] = {
    {Code(ProbeFormat::Unknown), ProbeUnknown},
    {Code(ProbeFormat::ListVdlst), ProbeUnknown},
    {Code(ProbeFormat::ListPls), ProbeUnknown},
    {Code(ProbeFormat::ListLst), ProbeUnknown},
    {Code(ProbeFormat::ListZpl), ProbeUnknown},
    {Code(ProbeFormat::ListBsl), ProbeUnknown},
    {Code(ProbeFormat::ListM3u), ProbeUnknown},
};

} // namespace

std::span<const AnalyserEntry> BuiltInAnalysers() { return kAnalysers; }

void DispatchFileInfo(ProbeInfo& info, std::span<const AnalyserEntry> analysers)
{
    const uint32_t code = info.format;
    if (code == Code(ProbeFormat::OpenFailed)) {
        SetMessage(info, "ファイルのオープンに失敗");
        return;
    }
    Analyser analyser = ProbeUnknown;
    for (const AnalyserEntry& entry : analysers)
        if (entry.code == code && entry.analyser != nullptr) {
            analyser = entry.analyser;
            break;
        }
    try {
        analyser(info);
    } catch (...) {
        SetMessage(info, "[Exception] 例外終了(" + std::to_string(code) + ")");
    }
}

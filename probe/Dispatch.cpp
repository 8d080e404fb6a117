/*
 * Maps a format code to the function that analyses such a file and runs it on the record.
 * DispatchFileInfo takes the table as a parameter, and BuiltInAnalysers supplies the one built
 * here. The record carries the state both ways: its format selects the analyser, and a message in
 * it afterwards counts as failure. The format must therefore be set before the call.
 */
#include "probe/Dispatch.h"

#include "probe/Aac.h"
#include "probe/Ac3.h"
#include "probe/Dts.h"
#include "probe/FlashVideo.h"
#include "probe/LosslessAudio.h"
#include "probe/Matroska.h"
#include "probe/MpegAudio.h"
#include "probe/MpegStream.h"
#include "probe/Ogg.h"
#include "probe/OtherAudio.h"
#include "probe/Pictures.h"
#include "probe/ProbeUnknown.h"
#include "probe/QuickTime.h"
#include "probe/RealMedia.h"
#include "probe/RecordText.h"
#include "probe/Riff.h"
#include "probe/WindowsMedia.h"

#include <string>

namespace {

// Several codes may share an analyser: the four DTS variants lead to ProbeDts, and the codes named
// List to ProbeUnknown.
constexpr AnalyserEntry kAnalysers[] = {
    {Code(ProbeFormat::Unknown), ProbeUnknown},
    {Code(ProbeFormat::ListVdlst), ProbeUnknown},
    {Code(ProbeFormat::ListPls), ProbeUnknown},
    {Code(ProbeFormat::ListLst), ProbeUnknown},
    {Code(ProbeFormat::ListZpl), ProbeUnknown},
    {Code(ProbeFormat::ListBsl), ProbeUnknown},
    {Code(ProbeFormat::ListM3u), ProbeUnknown},
    {Code(ProbeFormat::RiffAvi), ProbeRiff},
    {Code(ProbeFormat::Mpeg1Program), ProbeMpeg1},
    {Code(ProbeFormat::RiffCdxa), ProbeRiff},
    {Code(ProbeFormat::Mpeg2Program), ProbeMpeg2},
    {Code(ProbeFormat::Mpeg2Transport), ProbeMpeg2Ts},
    {Code(ProbeFormat::RiffWave), ProbeRiff},
    {Code(ProbeFormat::RiffRmid), ProbeRiff},
    {Code(ProbeFormat::Aiff), ProbeRiff},
    {Code(ProbeFormat::MpegAudio), ProbeMpegAudio},
    {Code(ProbeFormat::RiffCdda), ProbeRiff},
    {Code(ProbeFormat::RiffRmp3), ProbeRiff},
    {Code(ProbeFormat::Ac3), ProbeAc3},
    {Code(ProbeFormat::Aac), ProbeAac},
    {Code(ProbeFormat::Dts14Le), ProbeDts},
    {Code(ProbeFormat::Dts14Be), ProbeDts},
    {Code(ProbeFormat::Dts16Le), ProbeDts},
    {Code(ProbeFormat::Dts16Be), ProbeDts},
    {Code(ProbeFormat::OggOther), ProbeOgg},
    {Code(ProbeFormat::OggVorbis), ProbeOgg},
    {Code(ProbeFormat::OggSpeex), ProbeOgg},
    {Code(ProbeFormat::OggFlac), ProbeOgg},
    {Code(ProbeFormat::QuickTime), ProbeQuickTime},
    {Code(ProbeFormat::Mp4), ProbeQuickTime},
    {Code(ProbeFormat::Matroska), ProbeMatroska},
    {Code(ProbeFormat::RealMedia), ProbeRealMedia},
    {Code(ProbeFormat::RealAudio), ProbeRealAudio},
    {Code(ProbeFormat::Flac), ProbeFlac},
    {Code(ProbeFormat::MonkeysAudio), ProbeMonkeysAudio},
    {Code(ProbeFormat::WavPack), ProbeWavPack},
    {Code(ProbeFormat::Tta), ProbeTta},
    {Code(ProbeFormat::OptimFrog), ProbeOptimFrog},
    {Code(ProbeFormat::FlashVideo), ProbeFlashVideo},
    {Code(ProbeFormat::AsfVideo), ProbeWindowsMedia},
    {Code(ProbeFormat::AsfAudio), ProbeWindowsMedia},
    {Code(ProbeFormat::Bmp), ProbeBmp},
    {Code(ProbeFormat::Jpeg), ProbeJpeg},
    {Code(ProbeFormat::Gif), ProbeGif},
    {Code(ProbeFormat::Midi), ProbeMidi},
    {Code(ProbeFormat::Au), ProbeAu},
    {Code(ProbeFormat::MusePack), ProbeMusePack},
    {Code(ProbeFormat::TwinVq), ProbeTwinVq},
    {Code(ProbeFormat::ShockwaveAudio), ProbeShockwaveAudio},
};

} // namespace

// The table has static storage, so the returned view stays valid for the whole run.
std::span<const AnalyserEntry> BuiltInAnalysers() { return kAnalysers; }

void DispatchFileInfo(ProbeInfo& info, std::span<const AnalyserEntry> analysers)
{
    const uint32_t code = info.format;
    // A file that could not be opened goes to no analyser; message and duration are set here
    // directly.
    if (code == Code(ProbeFormat::OpenFailed)) {
        SetMessage(info, "ファイルのオープンに失敗");
        SetDuration(info, -1.0);
        return;
    }
    // Stays in place for a code that the table does not hold.
    Analyser analyser = ProbeUnknown;
    // The first entry with the code and a non-null function wins; a null one is passed over, so a
    // later entry with the same code can still serve.
    for (const AnalyserEntry& entry : analysers)
        if (entry.code == code && entry.analyser != nullptr) {
            analyser = entry.analyser;
            break;
        }
    // An exception of any type ends as a message with the format code instead of reaching the
    // caller. That message then also leads to the duration of -1 below.
    try {
        analyser(info);
    } catch (...) {
        SetMessage(info, "[Exception] 例外終了(" + std::to_string(code) + ")");
    }
    // A file its analyser failed on has no length that could be told.
    if (info.message[0] != '\0')
        SetDuration(info, -1.0);
}

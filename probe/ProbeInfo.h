// The record the probe library fills for its caller, and the format codes that
// choose an analyser. It crosses the library boundary, so its layout is fixed
// byte for byte; the console and every analyser include it.
#pragma once

#include <cstddef>
#include <cstdint>

// Format codes held in ProbeInfo::format. Codes not named here are valid too:
// they go to the analyser for unrecognised files.
enum class ProbeFormat : uint32_t {
    Unknown = 1,
    OpenFailed = 2,
    RiffAvi = 12,
    Mpeg1Program = 13,
    RiffCdxa = 14,
    OggOther = 15,
    Mpeg2Program = 16,
    Mpeg2Transport = 17,
    AsfVideo = 18,
    RealMedia = 19,
    QuickTime = 20,
    Mp4 = 21,
    Matroska = 25,
    FlashVideo = 26,
    Bmp = 51,
    Jpeg = 52,
    Gif = 53,
    RiffWave = 101,
    Midi = 102,
    RiffRmid = 103,
    Au = 104,
    Aiff = 105,
    MpegAudio = 106,
    RiffCdda = 107,
    RiffRmp3 = 108,
    OggVorbis = 109,
    OggSpeex = 110,
    OggFlac = 111,
    AsfAudio = 112,
    Ac3 = 113,
    MonkeysAudio = 114,
    MusePack = 115,
    Flac = 116,
    Aac = 117,
    RealAudio = 118,
    Tta = 119,
    Dts14Le = 120,
    Dts14Be = 121,
    Dts16Le = 122,
    Dts16Be = 123,
    WavPack = 124,
    OptimFrog = 125,
    TwinVq = 126,
    ShockwaveAudio = 127,
    ListVdlst = 301,
    ListPls = 302,
    ListLst = 303,
    ListZpl = 304,
    ListBsl = 305,
    ListM3u = 306,
};

constexpr uint32_t Code(ProbeFormat f) { return static_cast<uint32_t>(f); }

inline constexpr int kProbeVideoCapacity = 10;
inline constexpr int kProbeAudioCapacity = 10;
inline constexpr int kProbeExtraCapacity = 5;
inline constexpr std::size_t kProbeTextSize = 512;
inline constexpr std::size_t kProbeContainerSize = 32;

// Owned and zero-filled by the caller, who writes `path`; the library fills the
// rest. Texts are NUL-terminated UTF-8; counts never exceed the capacities.
struct ProbeInfo {
    char path[kProbeTextSize];
    uint32_t format;
    char container[kProbeContainerSize];
    char message[kProbeTextSize];
    char video[kProbeVideoCapacity][kProbeTextSize];
    int32_t videoCount;
    char audio[kProbeAudioCapacity][kProbeTextSize];
    int32_t audioCount;
    char extra[kProbeExtraCapacity][kProbeTextSize];
    int32_t extraCount;
    double duration;    // seconds; -1.0 when the length cannot be told
    uint64_t fileSize;  // bytes
};

static_assert(sizeof(double) == 8 && sizeof(ProbeInfo) == 13888);
static_assert(offsetof(ProbeInfo, path) == 0);
static_assert(offsetof(ProbeInfo, format) == 512);
static_assert(offsetof(ProbeInfo, container) == 516);
static_assert(offsetof(ProbeInfo, message) == 548);
static_assert(offsetof(ProbeInfo, video) == 1060);
static_assert(offsetof(ProbeInfo, videoCount) == 6180);
static_assert(offsetof(ProbeInfo, audio) == 6184);
static_assert(offsetof(ProbeInfo, audioCount) == 11304);
static_assert(offsetof(ProbeInfo, extra) == 11308);
static_assert(offsetof(ProbeInfo, extraCount) == 13868);
static_assert(offsetof(ProbeInfo, duration) == 13872);
static_assert(offsetof(ProbeInfo, fileSize) == 13880);

/*
 * Constant data that ties each FORMAT.INI template to the names that may be filled in it. The
 * placeholder arrays have static storage and the rows of kFormatKeys hold spans over them, so what
 * is handed out stays valid while the program runs. RenderTemplate looks up its row here and
 * replaces the listed names one after the other. The arrays therefore act as a filter between a
 * writer's values and the template text: a value whose name is not listed is dropped, and a listed
 * name without a value becomes an empty text.
 */
#include "probe/IniKeys.h"

namespace {

using P = std::string_view;

// The order counts when a text gets near its length limit, because names are replaced from left to
// right and each replacement is tested against the length reached by then. Names that begin alike
// do not disturb each other: the search text carries both '#' signs, so "#samplerate#" does not
// match "#sampleratek#".
constexpr P kAacAudio1[] = {"sampleratek", "samplerate", "channel", "channelconfig", "channelorder", "profile", "bitratek", "bitrate"};
// Adds frame to the first AAC list. A #frame# in the AUDIO1 template would stay in the text, since
// that list does not name it.
constexpr P kAacAudio2[] = {"sampleratek", "samplerate", "channel", "channelconfig", "channelorder", "profile", "bitratek", "bitrate", "frame"};
constexpr P kAc3Audio[] = {"sampleratek", "samplerate", "channel", "channelconfig", "channelorder", "servicetype", "bitratek", "bitrate"};
// These are the seven names RenderAudioEntry supplies, so a section that uses this list under the
// key AUDIO can be written through that helper. A name changed here alone would come out empty in
// those sections.
constexpr P kCodecAudio[] = {"codec", "sampleratek", "samplerate", "bitdepth", "channel", "bitratek", "bitrate"};
// Serves VQ and the second RIFF audio key. A bitdepth value passed along with the others is
// ignored, because the name is not in the list.
constexpr P kCodecAudioNoDepth[] = {"codec", "sampleratek", "samplerate", "channel", "bitratek", "bitrate"};
// Both DTS keys share this list, so a name added here is replaced in both templates.
constexpr P kDtsAudio[] = {"version", "endian", "sampleratek", "samplerate", "bitdepth", "channel", "channelorder", "bitrate", "bitratek"};
constexpr P kPlainAudio[] = {"sampleratek", "samplerate", "bitdepth", "channel", "bitratek", "bitrate"};
constexpr P kFlvWithProfile[] = {"width", "height", "codec", "profile", "framerate", "bitratek", "bitrate"};
constexpr P kFlvVideo[] = {"width", "height", "codec", "framerate", "bitratek", "bitrate"};
constexpr P kMatroskaAudio[] = {"codec", "sampleratek", "samplerate", "bitdepth", "channel"};
constexpr P kMidiTitled[] = {"format", "track", "delta", "title"};
constexpr P kMidiPlain[] = {"format", "track", "delta"};
constexpr P kApeAudio[] = {"sampleratek", "samplerate", "bitdepth", "channel", "comptype", "bitratek", "bitrate", "frame"};
// The MP3 lists agree in their first eight names, up to channel. CBR2 stops there, CBR1 adds
// frame, and the other three add vbrformat, frame and the fields of their own header kind.
constexpr P kMp3Vbri[] = {"version", "layer", "sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel", "vbrformat", "frame", "vbri-qr"};
constexpr P kMp3Lame[] = {"version", "layer", "sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel", "vbrformat", "frame", "lame-version", "lame-vbrmode", "lame-bitratek", "lame-bitrate", "lame-channel"};
constexpr P kMp3Xing[] = {"version", "layer", "sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel", "vbrformat", "frame", "encname"};
constexpr P kMp3Cbr1[] = {"version", "layer", "sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel", "frame"};
constexpr P kMp3Cbr2[] = {"version", "layer", "sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel"};
constexpr P kMpegVideo[] = {"width", "height", "framerate", "aspect", "bitratek", "bitrate"};
constexpr P kMusePackAudio[] = {"version", "sampleratek", "samplerate", "bitratek", "bitrate", "channel"};
constexpr P kOggVideo[] = {"width", "height", "bitdepth", "codec", "framerate", "frame"};
constexpr P kOggTheora[] = {"width", "height", "codec", "framerate", "aspect", "bitratek", "bitrate", "frame"};
constexpr P kOggVorbis[] = {"sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel"};
constexpr P kOggSpeex[] = {"sampleratek", "samplerate", "bitratek", "bitrate", "bitratemode", "channel", "comptype"};
constexpr P kOptimFrogAudio[] = {"hybrid", "sampleratek", "samplerate", "bitdepth", "channel", "bitratek", "bitrate", "comptype", "compspeed"};
constexpr P kMp4Video[] = {"width", "height", "bitdepth", "codec", "profile", "framerate", "frame", "bitratek", "bitrate"};
constexpr P kQtVideo[] = {"width", "height", "bitdepth", "codec", "framerate", "frame", "bitratek", "bitrate"};
constexpr P kRealVideo[] = {"width", "height", "bitdepth", "codec", "framerate", "bitratek", "bitrate"};
// The two RIFF video lists differ in bitdepth alone, which the second one leaves out.
constexpr P kRiffVideo1[] = {"width", "height", "bitdepth", "codec", "framerate", "frame", "bitratek", "bitrate"};
constexpr P kRiffVideo2[] = {"width", "height", "codec", "framerate", "frame", "bitratek", "bitrate"};
constexpr P kTtaAudio[] = {"version", "sampleratek", "samplerate", "bitdepth", "channel", "bitratek", "bitrate"};
constexpr P kWavPackAudio[] = {"version", "hybrid", "codec", "sampleratek", "samplerate", "bitdepth", "channel", "bitratek", "bitrate"};
constexpr P kAsfVideo[] = {"width", "height", "bitdepth", "codec", "framerate", "bitratek", "bitrate"};

// Keys that one writer chooses between (AUDIO1 or AUDIO2 and the like) are
// asked for by their full names, so no key of a section is a prefix of
// another one asked for and every answer is one line of FORMAT.INI.
constexpr IniKey kFormatKeys[] = {
    {"AAC", "AUDIO1", kAacAudio1},
    {"AAC", "AUDIO2", kAacAudio2},
    {"AC3", "AUDIO", kAc3Audio},
    {"AU", "AUDIO", kCodecAudio},
    {"DTS", "AUDIO1", kDtsAudio},
    {"DTS", "AUDIO2", kDtsAudio},
    {"FLAC", "AUDIO", kPlainAudio},
    {"FLASHVIDEO", "FLL", kFlvWithProfile},
    {"FLASHVIDEO", "FLV", kFlvVideo},
    {"FLASHVIDEO", "AUDIO", kCodecAudio},
    {"MATROSKA", "AUDIO", kMatroskaAudio},
    {"MIDI", "AUDIO1", kMidiTitled},
    {"MIDI", "AUDIO2", kMidiPlain},
    {"APE", "AUDIO", kApeAudio},
    {"MP3", "VBRI", kMp3Vbri},
    {"MP3", "LAME", kMp3Lame},
    {"MP3", "XING", kMp3Xing},
    {"MP3", "CBR1", kMp3Cbr1},
    {"MP3", "CBR2", kMp3Cbr2},
    {"MPEG1/2", "VIDEO1", kMpegVideo},
    {"MPEG1/2", "VIDEO2", kMpegVideo},
    {"MPEG1/2", "AUDIO", kCodecAudio},
    {"MUSEPACK", "AUDIO", kMusePackAudio},
    {"OGG", "VIDEO", kOggVideo},
    {"OGG", "THEORA", kOggTheora},
    {"OGG", "VORBIS", kOggVorbis},
    {"OGG", "SPEEX", kOggSpeex},
    {"OPTIMFROG", "AUDIO", kOptimFrogAudio},
    {"MPEG4", "VIDEO", kMp4Video},
    {"QUICKTIME", "VIDEO", kQtVideo},
    {"QUICKTIME", "AUDIO", kCodecAudio},
    {"REAL", "VIDEO", kRealVideo},
    {"REAL", "AUDIO", kCodecAudio},
    {"RIFF", "VIDEO1", kRiffVideo1},
    {"RIFF", "VIDEO2", kRiffVideo2},
    {"RIFF", "AUDIO1", kCodecAudio},
    {"RIFF", "AUDIO2", kCodecAudioNoDepth},
    {"AIFF", "AUDIO", kPlainAudio},
    {"TTA", "AUDIO", kTtaAudio},
    {"VQ", "AUDIO", kCodecAudioNoDepth},
    {"WAVPACK", "AUDIO", kWavPackAudio},
    {"WINDOWSMEDIA", "VIDEO1", kAsfVideo},
    {"WINDOWSMEDIA", "VIDEO2", kAsfVideo},
    {"WINDOWSMEDIA", "AUDIO", kCodecAudio},
};

// AVI can stand beside AVI-DIVX because the lookup compares a section name together with its
// closing bracket: "[AVI]" is not the beginning of "[AVI-DIVX]".
constexpr std::string_view kCodecSections[] = {
    "AVI", "AVI-DIVX", "AVI-XVID", "WAV", "AU", "QT-VIDEO", "QT-AUDIO", "QT-BRAND", "REAL-VIDEO", "REAL-AUDIO", "VQ",
};

} // namespace

std::span<const IniKey> FormatIniKeys() { return kFormatKeys; }

// Returns a pointer into the static table, which the caller does not own. Case matters here but
// not in the INI file: asked for "flac", the file lookup still finds the [FLAC] text, while this
// search gives null and the placeholders stay unfilled.
const IniKey* FindFormatIniKey(std::string_view section, std::string_view key)
{
    for (const IniKey& k : kFormatKeys)
        if (k.section == section && k.key == key)
            return &k;
    return nullptr;
}

std::span<const std::string_view> CodecIniSections() { return kCodecSections; }

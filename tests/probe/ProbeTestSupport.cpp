/*
 * Supplies the probe tests with inputs and with values to check against. Fixture paths start at
 * FixtureFolder, which has a shell script make the files, and JsonValue picks single values out of
 * what ffprobe and mediainfo print as JSON. ByteBuilder appends to one string and returns itself,
 * so chained calls run in the byte order of the result. WriteMachineIniFiles and ParseMachineEntry
 * belong together: the first writes templates as name=value parts joined by '|', the second splits
 * text of that form into a map.
 */
#include "tests/probe/ProbeTestSupport.h"

#include "probe/IniKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// The first "key": value in a JSON text, without its quotes.
std::string JsonValue(const std::string& json, std::string_view key)
{
    // The quotes belong to the search, so "size" doesn't match inside a longer key such as
    // "xsize".
    const std::string needle = "\"" + std::string(key) + "\"";
    std::size_t at = json.find(needle);
    if (at == std::string::npos)
        return {};
    at = json.find(':', at + needle.size());
    if (at == std::string::npos)
        return {};
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos)
        return {};
    if (json[at] == '"') {
        const std::size_t end = json.find('"', at + 1);
        // Without a closing quote end is npos, and the count is still so large that substr stops
        // at the end of the text.
        return json.substr(at + 1, end - at - 1);
    }
    const std::size_t end = json.find_first_of(",}\r\n", at);
    return json.substr(at, end - at);
}

} // namespace

std::string FixtureFolder()
{
    return MadeFixtureFolder("probe-fixtures", {"/bin/bash", SourceFolder() + "tests/probe/make-fixtures.sh"});
}

std::string FixturePath(std::string_view name) { return FixtureFolder() + std::string(name); }

std::span<const RealFixture> RealFixtures()
{
    // Static storage keeps the returned span valid after the call.
    static constexpr RealFixture kFixtures[] = {
        {"mp3-id3.mp3", 106, "mp3", "MPEG Audio"},
        {"layer2.mp2", 106, "mp3", "MPEG Audio"},
        {"wave.wav", 101, "wav", "Wave"},
        {"aiff.aiff", 105, "aiff", "AIFF"},
        {"flac.flac", 116, "flac", "FLAC"},
        {"vorbis.ogg", 109, "ogg", "Ogg"},
        {"oggflac.oga", 111, "ogg", "Ogg"},
        {"speex.spx", 110, "ogg", "Ogg"},
        {"opus.opus", 15, "ogg", "Ogg"},
        {"video.ogv", 15, "ogg", "Ogg"},
        {"adts.aac", 117, "aac", "ADTS"},
        {"audio.m4a", 21, "mov,mp4,m4a,3gp,3g2,mj2", "MPEG-4"},
        {"ac3.ac3", 113, "ac3", "AC-3"},
        {"dts.dts", 123, "dts", "DTS"},
        {"au.au", 104, "au", "AU"},
        {"wavpack.wv", 124, "wv", nullptr},
        {"tta.tta", 119, "tta", "TTA"},
        {"audio.wma", 112, "asf", "Windows Media"},
        {"video.wmv", 18, "asf", "Windows Media"},
        {"video.mp4", 21, "mov,mp4,m4a,3gp,3g2,mj2", "MPEG-4"},
        {"video.mov", 21, "mov,mp4,m4a,3gp,3g2,mj2", "MPEG-4"},
        {"video.mkv", 25, "matroska,webm", "Matroska"},
        {"video.avi", 12, "avi", "AVI"},
        {"video.flv", 26, "flv", "Flash Video"},
        {"video.mpg", 13, "mpeg", "MPEG-PS"},
        {"video.vob", 16, "mpeg", "MPEG-PS"},
        {"video.ts", 17, "mpegts", "MPEG-TS"},
        {"picture.jpg", 52, "image2", "JPEG"},
        {"picture.bmp", 51, "bmp_pipe", "Bitmap"},
        {"picture.gif", 53, "gif", "GIF"},
    };
    return kFixtures;
}

uint64_t FfprobeSize(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-of", "json", "-show_format", path});
    // The leading "0" changes no decimal value but turns a missing size into 0, where stoull would
    // throw on an empty string.
    return std::stoull("0" + JsonValue(r.out, "size"));
}

std::string FfprobeFormatName(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-of", "json", "-show_format", path});
    return JsonValue(r.out, "format_name");
}

std::string MediainfoFormat(const std::string& path)
{
    // When the output has no "General", find gives npos, which min lowers to the text's size.
    // substr then yields an empty text and the result is empty, where npos itself would make
    // substr throw.
    const ChildResult r = RunChild({"/usr/bin/mediainfo", "--Output=JSON", path});
    // The general track comes first.
    return JsonValue(r.out.substr(std::min(r.out.find("\"General\""), r.out.size())), "Format");
}

ByteBuilder& ByteBuilder::Bytes(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        m_bytes += static_cast<char>(b);
    return *this;
}

ByteBuilder& ByteBuilder::Int(uint64_t v, int n, bool bigEndian)
{
    for (int i = 0; i < n; ++i) {
        // For v = 0x1234 and n = 2 the shifts are 8, 0 in big-endian order (12 34) and 0, 8 in
        // little-endian order (34 12). n may be at most 8, as a shift by 64 is undefined.
        const int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
        m_bytes += static_cast<char>((v >> shift) & 0xFF);
    }
    return *this;
}

ByteBuilder& ByteBuilder::Guid(std::string_view text)
{
    // The offsets 0, 9, 14, 19 and 24 skip the hyphens of the 8-4-4-4-12 form, so the text must
    // come without braces.
    auto hex = [&](std::size_t at, std::size_t digits) { return std::stoull(std::string(text.substr(at, digits)), nullptr, 16); };
    LE32(static_cast<uint32_t>(hex(0, 8)));
    LE16(static_cast<uint16_t>(hex(9, 4)));
    LE16(static_cast<uint16_t>(hex(14, 4)));
    // The last two groups keep the order in which they are written, unlike the three numbers
    // before them.
    Int(hex(19, 4), 2, true);
    Int(hex(24, 12), 6, true);
    return *this;
}

ByteBuilder& ByteBuilder::PadTo(std::size_t size)
{
    // Longer content stays as it is; nothing is cut. The test also keeps the unsigned subtraction
    // from wrapping.
    if (m_bytes.size() < size)
        m_bytes.append(size - m_bytes.size(), '\0');
    return *this;
}

std::string Id3v2Tag(uint32_t bodySize)
{
    ByteBuilder b;
    b.Text("ID3").Bytes({3, 0, 0});
    // Seven bits go into each byte, so the top bit stays clear: a body of 257 bytes gives 00 00 02
    // 01. The size leaves out the 10 header bytes and holds up to 28 bits.
    b.Bytes({static_cast<uint8_t>((bodySize >> 21) & 0x7F), static_cast<uint8_t>((bodySize >> 14) & 0x7F),
             static_cast<uint8_t>((bodySize >> 7) & 0x7F), static_cast<uint8_t>(bodySize & 0x7F)});
    b.Zeros(bodySize);
    return b.Get();
}

void WriteMachineIniFiles(const std::string& folder)
{
    std::string format = "; machine-readable templates for tests\r\n";
    std::string_view section;
    for (const IniKey& k : FormatIniKeys()) {
        // A header is written when the section changes, so the keys of a section have to arrive
        // next to each other to share one.
        if (k.section != section) {
            if (!section.empty())
                format += "\r\n";
            format += "[" + std::string(k.section) + "]\r\n";
            section = k.section;
        }
        // A key K with placeholders a and b becomes "key=K|a=#a#|b=#b#". The key part lets a test
        // see which template was used.
        std::string value = "key=" + std::string(k.key);
        for (std::string_view p : k.placeholders)
            value += "|" + std::string(p) + "=#" + std::string(p) + "#";
        format += std::string(k.key) + "\t" + value + "\r\n";
    }
    format += "\r\n";
    // The folder must end in a slash, since the name is simply appended. The temporary stream
    // closes at the end of the statement, so the file is complete before anyone reads it.
    std::ofstream(folder + "FORMAT.INI", std::ios::binary) << format;
    std::ofstream(folder + "CODECS.INI", std::ios::binary) << "[WAV]\r\n0001\tcodec:0001\r\n\r\n";
}

std::map<std::string, std::string> ParseMachineEntry(std::string_view entry)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // The last part ends at entry.size(), which moves start one past it and ends the loop. A part
    // without '=' is dropped, a repeated name keeps its last value, and "b=x=y" gives b the value
    // "x=y".
    while (start <= entry.size()) {
        std::size_t end = entry.find('|', start);
        if (end == std::string_view::npos)
            end = entry.size();
        const std::string_view part = entry.substr(start, end - start);
        const std::size_t eq = part.find('=');
        if (eq != std::string_view::npos)
            fields[std::string(part.substr(0, eq))] = std::string(part.substr(eq + 1));
        start = end + 1;
    }
    return fields;
}

VidsondeLibrary::VidsondeLibrary(const std::string& path)
    : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // After a failed load the function pointers stay null, so Loaded() has to be checked before
    // calling one.
    if (!handle)
        return;
    getDllVersion = LibrarySymbol<GetDllVersionFn>(handle, "GetDllVersion");
    setPath = LibrarySymbol<SetPathFn>(handle, "SetPath");
    getFileFormat = LibrarySymbol<ProbeInfoFn>(handle, "GetFileFormat");
    getFileInfo = LibrarySymbol<ProbeInfoFn>(handle, "GetFileInfo");
    getFileInfoAuto = LibrarySymbol<ProbeInfoFn>(handle, "GetFileInfoAuto");
    convertOne = LibrarySymbol<ConvertFn>(handle, "ConvertOne");
    convertFull = LibrarySymbol<ConvertFn>(handle, "ConvertFull");
}

std::string BuiltLibraryPath() { return BuiltProgramFolder() + "libvidsonde.so"; }

ProbeInfo RecordFor(const std::string& path)
{
    ProbeInfo info{};
    // One byte less than the array is copied, so the zero from info{} always ends the path; a
    // longer path is cut.
    std::strncpy(info.path, path.c_str(), sizeof info.path - 1);
    return info;
}

// Support for the probe tests: real media fixtures made by ffmpeg at test time,
// byte builders for what no tool writes, a FORMAT.INI with machine-readable
// templates, values from ffprobe and mediainfo, and libvidsonde.so loaded
// through dlopen.
#pragma once

#include "probe/VidsondeApi.h"
#include "shared/LibraryHandle.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

// The folder of the real fixtures in the build tree, made once by
// make-fixtures.sh (under a lock, since ctest runs tests in parallel).
std::string FixtureFolder();
std::string FixturePath(std::string_view name);

struct RealFixture {
    const char* name;
    uint32_t code;           // the format code detection gives
    const char* ffprobe;     // ffprobe's format_name
    const char* mediainfo;   // mediainfo's general Format, or null when it has none
};
std::span<const RealFixture> RealFixtures();

// ffprobe's format.size and format_name, mediainfo's general Format.
uint64_t FfprobeSize(const std::string& path);
std::string FfprobeFormatName(const std::string& path);
std::string MediainfoFormat(const std::string& path);

// Little helpers to write binary heads.
class ByteBuilder {
public:
    ByteBuilder& Text(std::string_view text) { m_bytes.append(text); return *this; }
    ByteBuilder& Bytes(std::initializer_list<uint8_t> bytes);
    ByteBuilder& U8(uint8_t v) { m_bytes += static_cast<char>(v); return *this; }
    ByteBuilder& BE16(uint16_t v) { return Int(v, 2, true); }
    ByteBuilder& BE32(uint32_t v) { return Int(v, 4, true); }
    ByteBuilder& LE16(uint16_t v) { return Int(v, 2, false); }
    ByteBuilder& LE32(uint32_t v) { return Int(v, 4, false); }
    ByteBuilder& LE64(uint64_t v) { return Int(v, 8, false); }
    ByteBuilder& Zeros(std::size_t n) { m_bytes.append(n, '\0'); return *this; }
    // A GUID text as its 16 bytes (first three fields little-endian).
    ByteBuilder& Guid(std::string_view text);
    // Pads with zeros up to `size` bytes.
    ByteBuilder& PadTo(std::size_t size);
    std::size_t Size() const { return m_bytes.size(); }
    const std::string& Get() const { return m_bytes; }

private:
    ByteBuilder& Int(uint64_t v, int n, bool bigEndian);
    std::string m_bytes;
};

// An ID3v2.3 tag: header with the syncsafe size and `bodySize` zero bytes.
std::string Id3v2Tag(uint32_t bodySize);

// FORMAT.INI whose every template is "name=#name#|..." over its writer's
// placeholders, and a CODECS.INI of "codec:<key>" names, written to `folder`.
void WriteMachineIniFiles(const std::string& folder);
// "a=1|b=x" -> {a:1, b:x}.
std::map<std::string, std::string> ParseMachineEntry(std::string_view entry);

// libvidsonde.so of the build, bound by name as the console binds it.
struct VidsondeLibrary {
    explicit VidsondeLibrary(const std::string& path);
    bool Loaded() const { return handle != nullptr; }

    LibraryHandle handle;
    GetDllVersionFn getDllVersion = nullptr;
    SetPathFn setPath = nullptr;
    ProbeInfoFn getFileFormat = nullptr;
    ProbeInfoFn getFileInfo = nullptr;
    ProbeInfoFn getFileInfoAuto = nullptr;
    ConvertFn convertOne = nullptr;
    ConvertFn convertFull = nullptr;
};
std::string BuiltLibraryPath();

// A zero-filled record holding `path`.
ProbeInfo RecordFor(const std::string& path);

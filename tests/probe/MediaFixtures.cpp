/*
 * Makes the media fixtures, probes files with the program's own analysers, and asks ffprobe and
 * mediainfo about the same files so that tests can compare the answers. The probe functions set
 * the global g_iniDir, run detection and dispatch, and return a record whose text entries
 * EntryFields turns into a map. The external tools run as child processes, and JsonReader flattens
 * their JSON into maps of the same type. Both sides can therefore be read with Get and Number.
 * g_iniDir keeps the folder of the latest call, so a writer called alone needs UseMachineTemplates
 * first.
 */
#include "tests/probe/MediaFixtures.h"

#include "probe/Dispatch.h"
#include "probe/FormatDetection.h"
#include "probe/IniLookup.h"
#include "tests/probe/ProbeTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Just enough JSON for ffprobe's and mediainfo's output: objects, arrays,
// strings and bare values; every leaf becomes a text.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // Calls `object` for every object whose members are all leaves or are
    // skipped containers, with its leaf members.
    template <class F>
    void Objects(F&& object)
    {
        Value(object);
    }

private:
    // Reads one value at m_at, the cursor shared by the whole recursion, and leaves the cursor
    // behind it. `into` collects the leaves of the enclosing object under `key`; when it is null,
    // as at the top level and inside arrays, a leaf is read past and dropped.
    template <class F>
    void Value(F& object, Fields* into = nullptr, const std::string& key = {})
    {
        Blank();
        if (m_at >= m_text.size())
            return;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            Fields members;
            for (;;) {
                Blank();
                if (m_at >= m_text.size() || m_text[m_at] == '}') {
                    ++m_at;
                    break;
                }
                if (m_text[m_at] == ',') {
                    ++m_at;
                    continue;
                }
                const std::string name = String();
                Blank();
                ++m_at;  // ':'
                Value(object, &members, name);
            }
            // The callback runs at the closing brace, so an inner object is reported before the
            // one around it. A stream's "tags" object arrives first on its own with "language",
            // then as "tags.language" within the stream, which is why callers filter by a telling
            // key.
            object(members);
            // A nested object's leaves also join its parent as "name.leaf".
            if (into)
                for (const auto& [leaf, value] : members)
                    (*into)[key + "." + leaf] = value;
        } else if (c == '[') {
            ++m_at;
            for (;;) {
                Blank();
                if (m_at >= m_text.size() || m_text[m_at] == ']') {
                    ++m_at;
                    break;
                }
                if (m_text[m_at] == ',') {
                    ++m_at;
                    continue;
                }
                // No map is passed on, so objects in an array are reported on their own but do not
                // join the object that holds the array.
                Value(object);
            }
        } else if (c == '"') {
            const std::string text = String();
            if (into)
                (*into)[key] = text;
        } else {
            // A bare number or word has no closing mark of its own, so it runs to the next
            // delimiter. In `"index": 0` followed by a line break and a brace, the text taken
            // includes the line break, and the loop below trims it to "0".
            const std::size_t end = m_text.find_first_of(",}]", m_at);
            std::string text(m_text.substr(m_at, end - m_at));
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
            if (into)
                (*into)[key] = text;
            m_at = end;
        }
    }

    std::string String()
    {
        // Entered with the cursor on the opening quote and left just behind the closing one. A
        // backslash makes the next character literal, so an escaped quote does not end the text.
        std::string out;
        ++m_at;  // '"'
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size()) {
                ++m_at;
                out += m_text[m_at] == 'n' ? '\n' : m_text[m_at];
            } else {
                out += m_text[m_at];
            }
            ++m_at;
        }
        ++m_at;
        return out;
    }

    void Blank()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }

    // A view, not a copy: the text must outlive the reader. The callers keep the child's result in
    // a local for that reason.
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The INI folder of ProbeMachine: the test FORMAT.INI and the shipped CODECS.INI.
const std::string& MachineIniFolder()
{
    // Both statics are set up once per process, on first use. The directory is static too, so that
    // it lives on as long as the path handed out.
    static TempDir dir;
    static const std::string folder = [] {
        const std::string path = dir.path() + "/";
        WriteMachineIniFiles(path);
        // The temporary stream closes at the end of this statement, so the file is fully written
        // before its folder is returned.
        std::ofstream(path + "CODECS.INI", std::ios::binary) << FileBytes(SourceFolder() + "resources/CODECS.INI");
        return path;
    }();
    return folder;
}

// Detection runs even with a forced code, which then replaces just info.format before the dispatch
// picks an analyser by it. Code 0 keeps the detected format.
ProbeInfo ProbeWith(const std::string& folder, const std::string& path, uint32_t forcedCode)
{
    // Zeroing the whole buffer and copying at most one byte less than its size keeps the path
    // terminated; strncpy alone adds no terminator when the source fills the limit.
    std::memset(g_iniDir, 0, sizeof g_iniDir);
    std::strncpy(g_iniDir, folder.c_str(), sizeof g_iniDir - 1);
    ProbeInfo info = RecordFor(path);
    DetectFileFormat(info);
    if (forcedCode != 0)
        info.format = forcedCode;
    DispatchFileInfo(info, BuiltInAnalysers());
    return info;
}

} // namespace

std::string MediaFixtureFolder()
{
    return MadeFixtureFolder("probe-fixtures-media", {"/bin/bash", SourceFolder() + "tests/probe/make-mpeg-fixtures.sh"});
}

// The name is appended directly, so the folder has to end with a slash.
std::string MediaFixture(std::string_view name) { return MediaFixtureFolder() + std::string(name); }

std::string EncoderFixtureFolder()
{
    return MadeFixtureFolder("probe-fixtures-encoders", {"/bin/bash", SourceFolder() + "tests/probe/make-encoder-fixtures.sh"});
}

std::string EncoderFixture(std::string_view name) { return EncoderFixtureFolder() + std::string(name); }

ProbeInfo ProbeMachine(const std::string& path, uint32_t forcedCode)
{
    return ProbeWith(MachineIniFolder(), path, forcedCode);
}

ProbeInfo ProbeShipped(const std::string& path, uint32_t forcedCode)
{
    return ProbeWith(SourceFolder() + "resources/", path, forcedCode);
}

ProbeInfo ProbeAs(const std::string& name, const std::string& bytes, uint32_t code)
{
    // The directory lives until the return, so the file is there for the whole probe.
    TempDir dir;
    return ProbeMachine(dir.write(name, bytes), code);
}

bool MakeWithFfmpeg(const std::vector<std::string>& args, const std::string& out)
{
    // With no standard input ffmpeg could not ask about an existing output file, so -y lets it
    // overwrite. The output goes last because ffmpeg applies options to the file that follows
    // them.
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out);
    return RunChild(argv).exitCode == 0;
}

void UseMachineTemplates()
{
    std::memset(g_iniDir, 0, sizeof g_iniDir);
    std::strncpy(g_iniDir, MachineIniFolder().c_str(), sizeof g_iniDir - 1);
}

std::string BitsToBytes(std::string_view bits)
{
    std::string bytes;
    int count = 0;
    unsigned value = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        value = (value << 1) | (c == '1' ? 1u : 0u);
        if (++count == 8) {
            bytes += static_cast<char>(value);
            count = 0;
            value = 0;
        }
    }
    // The bits left over move to the top of the last byte: "1010 1" leaves value 10101 and count
    // 5, so a shift by 3 gives 10101000, or 0xA8.
    if (count > 0)
        bytes += static_cast<char>(value << (8 - count));
    return bytes;
}

Fields EntryFields(std::string_view entry)
{
    Fields fields;
    // The size test comes first because it guards entry[4] and substr(5). "0101 key=..." yields
    // pid "0101" and loses five characters; a plain "key=..." entry goes on unchanged.
    if (entry.size() > 5 && entry[4] == ' ' && entry.substr(5).starts_with("key=")) {
        fields["pid"] = std::string(entry.substr(0, 4));
        entry.remove_prefix(5);
    }
    for (const auto& [name, value] : ParseMachineEntry(entry))
        fields[name] = value;
    return fields;
}

Fields AudioFields(const ProbeInfo& info, int index)
{
    // An index past the count gives an empty map, so a missing track shows up as empty fields in
    // the comparison.
    return index < info.audioCount ? EntryFields(info.audio[index]) : Fields{};
}

Fields VideoFields(const ProbeInfo& info, int index)
{
    return index < info.videoCount ? EntryFields(info.video[index]) : Fields{};
}

std::vector<Fields> FfprobeStreams(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-of", "json", "-show_streams", path});
    std::vector<Fields> streams;
    JsonReader(r.out).Objects([&](const Fields& f) {
        // Nested objects and the outermost one are reported as well; codec_type picks out the
        // streams.
        if (f.count("codec_type"))
            streams.push_back(f);
    });
    return streams;
}

Fields FfprobeFormat(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/ffprobe", "-v", "error", "-of", "json", "-show_format", path});
    Fields format;
    JsonReader(r.out).Objects([&](const Fields& f) {
        if (f.count("format_name"))
            format = f;
    });
    return format;
}

Fields FfprobeStream(const std::string& path, std::string_view codecType, int index)
{
    // The index drops only on streams of the wanted type, since && skips the decrement for others.
    // With video, audio, audio and index 1, the first audio stream lowers it to 0 and the second
    // is returned.
    for (const Fields& f : FfprobeStreams(path))
        if (Get(f, "codec_type") == codecType && index-- == 0)
            return f;
    return {};
}

std::vector<Fields> MediainfoTracks(const std::string& path, std::string_view kind, bool fullScan)
{
    std::vector<std::string> argv{"/usr/bin/mediainfo", "--Output=JSON"};
    if (fullScan)
        argv.push_back("--ParseSpeed=1");
    argv.push_back(path);
    const ChildResult r = RunChild(argv);
    std::vector<Fields> tracks;
    JsonReader(r.out).Objects([&](const Fields& f) {
        if (Get(f, "@type") == kind)
            tracks.push_back(f);
    });
    return tracks;
}

Fields MediainfoTrack(const std::string& path, std::string_view kind, int index, bool fullScan)
{
    const std::vector<Fields> tracks = MediainfoTracks(path, kind, fullScan);
    return index < static_cast<int>(tracks.size()) ? tracks[static_cast<std::size_t>(index)] : Fields{};
}

std::string Get(const Fields& fields, const std::string& key)
{
    // A missing key and an empty value look the same to the caller; find, unlike operator[], also
    // works on a const map.
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

double Number(const Fields& fields, const std::string& key)
{
    const std::string text = Get(fields, key);
    // strtod stops at the first character that is no part of a number, so "30000/1001" gives
    // 30000. A missing field counts as 0.
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

std::string FileBytes(const std::string& path) { return ReadFileForTest(path); }

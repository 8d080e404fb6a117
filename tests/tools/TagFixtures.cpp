/*
 * Builds ID3 tags as byte strings in memory and makes real media files by running outside
 * programs. The frame-data builders feed Frame, whose results Tag joins behind one header; nothing
 * checks the input, so a test can pass malformed text on purpose. The file makers and the tag
 * reader go through RunOrFail, which reports a failure to GoogleTest, so they belong inside a
 * running test. The only state kept between calls is the cached mp3.
 */
#include "tests/tools/TagFixtures.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tagfix {

namespace {

std::string Be32(uint32_t n)
{
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

std::string SyncSafe(uint32_t n)
{
    // Seven bits go in each byte, leaving the top bit clear: 200 becomes 00 00 01 48, as 128 + 72.
    // Bits above the 28th are dropped.
    return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
            static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
}

std::string Padded(const std::string& text, std::size_t size)
{
    std::string out = text.substr(0, size);
    // Text that fills the field gets no terminating zero.
    out.resize(size, '\0');
    return out;
}

}  // namespace

std::string Frame(int version, const std::string& id, const std::string& data)
{
    const auto size = static_cast<uint32_t>(data.size());
    // The two versions differ only in how the size is coded, so the bytes match below 128. The two
    // zero bytes are the frame flags.
    return id + (version == 4 ? SyncSafe(size) : Be32(size)) + std::string(2, '\0') + data;
}

std::string Tag(int version, const std::vector<std::string>& frames)
{
    std::string body;
    for (const auto& f : frames)
        body += f;
    // The size is sync-safe in both versions and leaves out the ten header bytes.
    return "ID3" + std::string{static_cast<char>(version), '\0', '\0'} + SyncSafe(static_cast<uint32_t>(body.size())) + body;
}

std::string Text(unsigned char encoding, const std::string& bytes)
{
    return static_cast<char>(encoding) + bytes;
}

std::string Comment(unsigned char encoding, const std::string& language,
                    const std::string& description, const std::string& text)
{
    // The terminator is as wide as a UTF-16 code unit. Description and text must arrive already
    // encoded.
    const bool wide = encoding == kUtf16 || encoding == kUtf16Be;
    return static_cast<char>(encoding) + language + description + std::string(wide ? 2 : 1, '\0') + text;
}

std::string Picture(const std::string& bytes)
{
    return std::string(1, kLatin1) + "image/jpeg" + '\0' + '\x03' + '\0' + bytes;
}

std::string Utf16LeWithBom(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string Utf16Be(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, int track, int genre)
{
    // The widths add up to 128: 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1. The zero before the track
    // number marks version 1.1.
    return "TAG" + Padded(title, 30) + Padded(artist, 30) + Padded(album, 30) + Padded(year, 4) +
           Padded(comment, 28) + '\0' + static_cast<char>(track) + static_cast<char>(genre);
}

std::string RunOrFail(const std::vector<std::string>& argv)
{
    const ChildResult r = RunChild(argv);
    // A failed expectation doesn't stop the test, so the output is still returned.
    EXPECT_EQ(r.exitCode, 0) << argv[0] << " failed: " << r.err;
    return r.out;
}

const std::string& UntaggedMp3()
{
    static const std::string bytes = [] {
        TempDir dir;
        const std::string path = dir.file("plain.mp3");
        // The last options suppress the ID3v2 tag, the ID3v1 tag and the Xing header frame.
        RunOrFail({kFfmpeg, "-v", "error", "-nostdin", "-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "libmp3lame",
             "-id3v2_version", "0", "-write_id3v1", "0", "-write_xing", "0", path});
        return ReadFileForTest(path);
    }();
    return bytes;
}

void MakeM4a(const std::string& path, const std::vector<std::string>& metadata)
{
    std::vector<std::string> argv = {kFfmpeg, "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=d=0.3",
                                     "-c:a", "aac", "-fflags", "+bitexact", "-map_metadata", "-1"};
    for (const auto& m : metadata) {
        argv.push_back("-metadata");
        argv.push_back(m);
    }
    argv.push_back(path);
    RunOrFail(argv);
}

void MakeJpeg(const std::string& path, const std::string& colour)
{
    RunOrFail({kFfmpeg, "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=" + colour + ":s=32x24",
         "-frames:v", "1", path});
}

std::map<std::string, std::string> FfprobeTags(const std::string& path)
{
    std::istringstream lines(RunOrFail({kFfprobe, "-v", "error", "-show_entries", "format_tags",
                                  "-of", "default=noprint_wrappers=1", path}));
    std::map<std::string, std::string> tags;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        // Splitting at the first equals sign keeps later ones in the value: "TAG:title=a=b" gives
        // title and "a=b".
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

}  // namespace tagfix

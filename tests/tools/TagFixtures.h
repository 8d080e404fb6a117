// Music files for the tagpeek tests: byte builders for ID3 tags that no tool
// writes on purpose (odd encodings, broken strings), and real files made at
// test time with ffmpeg, id3v2, mid3v2, mutagen and AtomicParsley.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tagfix {

// ID3v2 text encodings.
enum : unsigned char { kLatin1 = 0, kUtf16 = 1, kUtf16Be = 2, kUtf8 = 3 };

// One frame of an ID3v2.3 (`version` 3) or ID3v2.4 (4) tag.
std::string Frame(int version, const std::string& id, const std::string& data);
// A whole ID3v2 tag holding the frames.
std::string Tag(int version, const std::vector<std::string>& frames);
// A text frame's data: the encoding byte and the bytes of the text.
std::string Text(unsigned char encoding, const std::string& bytes);
// A comment frame's data: encoding, language, description and its terminator, text.
std::string Comment(unsigned char encoding, const std::string& language,
                    const std::string& description, const std::string& text);
// An attached picture's data: Latin-1 MIME type, front-cover type, empty description, bytes.
std::string Picture(const std::string& bytes);
// UTF-16 text: little-endian with its byte-order mark, big-endian without one.
std::string Utf16LeWithBom(const std::u16string& text);
std::string Utf16Be(const std::u16string& text);
// A 128-byte ID3v1.1 tag; genre is the v1 genre number.
std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& comment, int track, int genre);

// Absolute paths of the outside programs the tests run.
inline const std::string kFfmpeg = "/usr/bin/ffmpeg";
inline const std::string kFfprobe = "/usr/bin/ffprobe";

// Runs a program and fails the current test when it does not exit with 0.
std::string RunOrFail(const std::vector<std::string>& argv);
// A short mp3 without any tag, made once per test program; its bytes.
const std::string& UntaggedMp3();
// Writes an m4a made by ffmpeg with `-metadata` pairs ("title=x").
void MakeM4a(const std::string& path, const std::vector<std::string>& metadata);
// Writes a small JPEG of one colour.
void MakeJpeg(const std::string& path, const std::string& colour);
// The format tags ffprobe reads from a file, by name.
std::map<std::string, std::string> FfprobeTags(const std::string& path);

}  // namespace tagfix

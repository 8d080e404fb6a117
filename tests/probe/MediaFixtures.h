// Support for the tests of the audio, RIFF and MPEG stream analysers: the real
// fixtures made by make-mpeg-fixtures.sh, probing through the built-in
// dispatch with the machine-readable templates, and the values ffprobe and
// mediainfo report for the same files.
#pragma once

#include "probe/ProbeInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The folder of the fixtures in the build tree, made once (under a lock, since
// ctest runs tests in parallel); and one fixture's path.
std::string MediaFixtureFolder();
std::string MediaFixture(std::string_view name);
// The fixtures of make-encoder-fixtures.sh, made once in a folder of their own.
std::string EncoderFixtureFolder();
std::string EncoderFixture(std::string_view name);

// Detection (or the forced code) and the built-in dispatch, with the test
// FORMAT.INI whose templates read "key=KEY|name=#name#|..." and the shipped
// CODECS.INI.
ProbeInfo ProbeMachine(const std::string& path, uint32_t forcedCode = 0);
// The same with the shipped FORMAT.INI.
ProbeInfo ProbeShipped(const std::string& path, uint32_t forcedCode = 0);
// Points the template lookup at the test templates, for writers called alone.
void UseMachineTemplates();
// ProbeMachine over `bytes` written to a file `name` of a temporary folder.
ProbeInfo ProbeAs(const std::string& name, const std::string& bytes, uint32_t code);

// Runs ffmpeg quietly with `args` and the output file `out`; false when it fails.
bool MakeWithFfmpeg(const std::vector<std::string>& args, const std::string& out);

// Bytes from a text of '0' and '1' (other characters are left out), the last
// byte filled with zero bits: headers written bit by bit from their standards.
std::string BitsToBytes(std::string_view bits);

using Fields = std::map<std::string, std::string>;

// The fields of a machine-readable entry; an entry of a transport stream
// ("0101 key=...") gives its packet identifier as field "pid".
Fields EntryFields(std::string_view entry);
Fields AudioFields(const ProbeInfo& info, int index = 0);
Fields VideoFields(const ProbeInfo& info, int index = 0);

// ffprobe's streams (every key of -show_streams) and format.
std::vector<Fields> FfprobeStreams(const std::string& path);
Fields FfprobeFormat(const std::string& path);
// The first ffprobe stream of a codec type ("audio", "video"), or none.
Fields FfprobeStream(const std::string& path, std::string_view codecType, int index = 0);

// mediainfo's tracks of a kind ("General", "Audio", "Video"). `fullScan`
// reads the whole file, as ADTS frame counts need.
std::vector<Fields> MediainfoTracks(const std::string& path, std::string_view kind, bool fullScan = false);
Fields MediainfoTrack(const std::string& path, std::string_view kind, int index = 0, bool fullScan = false);

// A value of a map, or an empty text.
std::string Get(const Fields& fields, const std::string& key);
double Number(const Fields& fields, const std::string& key);

// The whole file as bytes, and bytes written to a file of a temporary folder.
std::string FileBytes(const std::string& path);

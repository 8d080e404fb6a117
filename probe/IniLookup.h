// Description templates and codec names: reading a value from FORMAT.INI or
// CODECS.INI in the folder set by SetPath, filling a template's placeholders,
// and writing a description entry. Used by every analyser that describes a
// stream.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/RecordText.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The folder of the INI files, ending in '/'; empty (the current folder) until
// SetPath names one. The library's only global state.
extern char g_iniDir[256];

// The value of `key` in `section` of the file g_iniDir + fileName, cut at 511
// bytes. Every line of the section whose key begins with `key` (ASCII case
// ignored) contributes, joined by " / ". Fallbacks: "C空" + key when the file
// does not open, "S不明" + key without the section, "不明" + key without a
// value (also for an empty key).
std::string LookupIniValue(std::string_view key, std::string_view section, std::string_view fileName);

// CODECS.INI's display name of an identifier.
std::string LookupCodecName(std::string_view section, std::string_view key);
// CODECS.INI's name of a wave format tag, keyed by its four upper-case
// hexadecimal digits in the "WAV" section.
std::string LookupWaveCodecName(uint16_t tag);

// Replaces every occurrence of `placeholder` (ASCII case ignored) in `text` by
// `value` while the text stays below `limit` bytes; an occurrence that would
// reach the limit loses only its first '#'. True when one was replaced.
bool ReplacePlaceholder(std::string& text, std::size_t limit, std::string_view placeholder, std::string_view value);

struct PlaceholderValue {
    std::string_view name;  // without '#' signs
    std::string value;
};

// The FORMAT.INI template of section and key with the placeholders its writer
// fills (the key table's list, in its order) replaced: each by the value of
// that name among `values`, or by an empty text when the writer gave none.
std::string RenderTemplate(std::string_view section, std::string_view key,
                           std::initializer_list<PlaceholderValue> values, std::size_t limit = kProbeTextSize);
// RenderTemplate appended as the next entry of `list`; false when it is full.
bool WriteEntry(ProbeInfo& info, ProbeList list, std::string_view section, std::string_view key,
                std::initializer_list<PlaceholderValue> values);

// The AUDIO template of `section` for a stream described by its codec, sample
// rate, sample width, channels and bit rate (bit/s), cut below `limit` bytes.
std::string RenderAudioEntry(std::string_view section, std::string_view codec, double sampleRate,
                             int64_t bitsPerSample, int64_t channels, double bitRate, std::size_t limit);

// Numbers as the templates show them, in the C locale: "%d" and "%.Nf".
std::string FormatInt(int64_t value);
std::string FormatFixed(double value, int precision = 2);

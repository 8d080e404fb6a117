// The seven functions libvidsonde.so exports by name, and their pointer types
// for a caller that binds them at run time (the vidsonde console).
#pragma once

#include "probe/ProbeInfo.h"

#include <cstdint>

inline constexpr int32_t kVidsondeVersion = 90902;

extern "C" {
int32_t GetDllVersion();
// `folder` names where FORMAT.INI and CODECS.INI lie and ends in '/'; a text of
// 256 bytes or more is ignored.
void SetPath(const char* folder);
void GetFileFormat(ProbeInfo* info);
void GetFileInfo(ProbeInfo* info);
void GetFileInfoAuto(ProbeInfo* info);
// Append the rendered record to the NUL-terminated text in `out`, which must
// hold it (16,384 bytes hold every record).
void ConvertOne(const ProbeInfo* info, char* out);
void ConvertFull(const ProbeInfo* info, char* out);
}

using GetDllVersionFn = int32_t (*)();
using SetPathFn = void (*)(const char*);
using ProbeInfoFn = void (*)(ProbeInfo*);
using ConvertFn = void (*)(const ProbeInfo*, char*);

// The plug-in's C entry points: the two exports a host looks up by name, and
// the five functions of the table vfGetPluginFunc fills. Each returns 0 or
// E_FAIL (kVfapiFail) and writes nothing when it fails its checks.
#pragma once

#include "platform/vfapi/Vfapi.h"

extern "C" {
int32_t vfGetPluginInfo(VfapiPluginInfo* info);
int32_t vfGetPluginFunc(VfapiFunctionTable* table);

int32_t SwfOpenFile(const char* path, VfapiHandle* handle);
int32_t SwfCloseFile(VfapiHandle handle);
int32_t SwfGetFileInfo(VfapiHandle handle, VfapiFileInfo* info);
int32_t SwfGetStreamInfo(VfapiHandle handle, int32_t stream, VfapiVideoStreamInfo* info);
int32_t SwfReadData(VfapiHandle handle, int32_t stream, VfapiReadRequest* request);
}

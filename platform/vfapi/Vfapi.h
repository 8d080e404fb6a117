// The frame-source plug-in interface: the structures a host and a plug-in
// exchange by pointer, with their 64-bit layouts fixed and checked here, and
// the two exports a host looks up. The swf plug-in and the vfhost program
// both include it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kVfapiOk = 0;
inline constexpr int32_t kVfapiFail = static_cast<int32_t>(0x80004005u);  // E_FAIL

// A file opened by a plug-in; the host only passes it back.
using VfapiHandle = void*;

struct VfapiPluginInfo {
    uint32_t size;  // 528
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t supportedStreams;  // 1: video
    char description[256];      // zero-terminated
    char fileFilter[256];       // "Name |*.ext", zero-terminated
};
static_assert(offsetof(VfapiPluginInfo, size) == 0);
static_assert(offsetof(VfapiPluginInfo, apiVersion) == 4);
static_assert(offsetof(VfapiPluginInfo, pluginVersion) == 8);
static_assert(offsetof(VfapiPluginInfo, supportedStreams) == 12);
static_assert(offsetof(VfapiPluginInfo, description) == 16);
static_assert(offsetof(VfapiPluginInfo, fileFilter) == 272);
static_assert(sizeof(VfapiPluginInfo) == 528);

struct VfapiFileInfo {
    uint32_t size;  // at least 8
    uint32_t streams;
};
static_assert(offsetof(VfapiFileInfo, streams) == 4);
static_assert(sizeof(VfapiFileInfo) == 8);

struct VfapiVideoStreamInfo {
    uint32_t size;  // at least 32
    uint32_t lengthLow;
    uint32_t lengthHigh;
    uint32_t rate;   // frames per second = rate / scale
    uint32_t scale;
    int32_t width;
    int32_t height;
    uint32_t bitsPerPixel;
};
static_assert(offsetof(VfapiVideoStreamInfo, lengthLow) == 4);
static_assert(offsetof(VfapiVideoStreamInfo, lengthHigh) == 8);
static_assert(offsetof(VfapiVideoStreamInfo, rate) == 12);
static_assert(offsetof(VfapiVideoStreamInfo, scale) == 16);
static_assert(offsetof(VfapiVideoStreamInfo, width) == 20);
static_assert(offsetof(VfapiVideoStreamInfo, height) == 24);
static_assert(offsetof(VfapiVideoStreamInfo, bitsPerPixel) == 28);
static_assert(sizeof(VfapiVideoStreamInfo) == 32);

struct VfapiReadRequest {
    uint32_t size;  // at least 32
    uint32_t frameLow;
    uint32_t frameHigh;
    uint32_t padding1;
    void* buffer;   // 24-bit pixels, blue, green, red
    int32_t pitch;  // bytes from one row's start to the next row's; negative: rows go up
    uint32_t padding2;
};
static_assert(offsetof(VfapiReadRequest, frameLow) == 4);
static_assert(offsetof(VfapiReadRequest, frameHigh) == 8);
static_assert(offsetof(VfapiReadRequest, buffer) == 16);
static_assert(offsetof(VfapiReadRequest, pitch) == 24);
static_assert(sizeof(VfapiReadRequest) == 32);

using VfapiOpenFile = int32_t (*)(const char* path, VfapiHandle* handle);
using VfapiCloseFile = int32_t (*)(VfapiHandle handle);
using VfapiGetFileInfo = int32_t (*)(VfapiHandle handle, VfapiFileInfo* info);
using VfapiGetStreamInfo = int32_t (*)(VfapiHandle handle, int32_t stream, VfapiVideoStreamInfo* info);
using VfapiReadData = int32_t (*)(VfapiHandle handle, int32_t stream, VfapiReadRequest* request);

struct VfapiFunctionTable {
    uint32_t size;  // 48
    uint32_t padding;
    VfapiOpenFile openFile;
    VfapiCloseFile closeFile;
    VfapiGetFileInfo getFileInfo;
    VfapiGetStreamInfo getStreamInfo;
    VfapiReadData readData;
};
static_assert(offsetof(VfapiFunctionTable, openFile) == 8);
static_assert(offsetof(VfapiFunctionTable, closeFile) == 16);
static_assert(offsetof(VfapiFunctionTable, getFileInfo) == 24);
static_assert(offsetof(VfapiFunctionTable, getStreamInfo) == 32);
static_assert(offsetof(VfapiFunctionTable, readData) == 40);
static_assert(sizeof(VfapiFunctionTable) == 48);

// The two exports, looked up by name.
using VfapiGetPluginInfoFn = int32_t (*)(VfapiPluginInfo* info);
using VfapiGetPluginFuncFn = int32_t (*)(VfapiFunctionTable* table);
inline constexpr const char* kVfapiGetPluginInfoName = "vfGetPluginInfo";
inline constexpr const char* kVfapiGetPluginFuncName = "vfGetPluginFunc";

/*
 * Connects a host's C calls to a CSwfSource, which does the opening and drawing. The host first
 * fetches the function table, then opens a file and gets a handle, which is a plain pointer to the
 * source. The host holds that source until it passes the handle to SwfCloseFile, and must not use
 * it afterwards. One video stream is offered, and calls that name another stream fail.
 */
#include "plugins/swf/SwfEntryPoints.h"

#include "plugins/swf/SwfSource.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kDescription = "Shockwave Flash VFAPI Plug-In";
constexpr const char* kFileFilter = "Shockwave Flash File |*.swf";
constexpr int32_t kVideoStream = 1;

CSwfSource* SourceOf(VfapiHandle handle)
{
    return static_cast<CSwfSource*>(handle);
}

}  // namespace

extern "C" {

int32_t vfGetPluginInfo(VfapiPluginInfo* info)
{
    // The size must match exactly here and in vfGetPluginFunc; the stream, file and read calls
    // also accept a larger struct.
    if (info == nullptr || info->size != sizeof(VfapiPluginInfo))
        return kVfapiFail;
    info->apiVersion = 1;
    info->pluginVersion = 1;
    info->supportedStreams = 1;
    std::memset(info->description, 0, sizeof info->description);
    std::memset(info->fileFilter, 0, sizeof info->fileFilter);
    // Copying at most one byte less than the field leaves its last zero in place, so a text that
    // is cut still ends.
    std::strncpy(info->description, kDescription, sizeof info->description - 1);
    std::strncpy(info->fileFilter, kFileFilter, sizeof info->fileFilter - 1);
    return kVfapiOk;
}

int32_t vfGetPluginFunc(VfapiFunctionTable* table)
{
    if (table == nullptr || table->size != sizeof(VfapiFunctionTable))
        return kVfapiFail;
    table->padding = 0;
    table->openFile = SwfOpenFile;
    table->closeFile = SwfCloseFile;
    table->getFileInfo = SwfGetFileInfo;
    table->getStreamInfo = SwfGetStreamInfo;
    table->readData = SwfReadData;
    return kVfapiOk;
}

int32_t SwfOpenFile(const char* path, VfapiHandle* handle)
{
    if (path == nullptr || handle == nullptr)
        return kVfapiFail;
    // A failed allocation gives null instead of an exception, and the unique_ptr deletes the
    // source when Open fails; the host's handle is written only after success.
    std::unique_ptr<CSwfSource> source(new (std::nothrow) CSwfSource);
    if (!source || !source->Open(path))
        return kVfapiFail;
    *handle = source.release();
    return kVfapiOk;
}

int32_t SwfCloseFile(VfapiHandle handle)
{
    // Deleting a null handle does nothing, so closing one still returns kVfapiOk.
    delete SourceOf(handle);  // closes the render thread first
    return kVfapiOk;
}

int32_t SwfGetFileInfo(VfapiHandle handle, VfapiFileInfo* info)
{
    if (handle == nullptr || info == nullptr || info->size < sizeof(VfapiFileInfo))
        return kVfapiFail;
    info->streams = 1;
    return kVfapiOk;
}

int32_t SwfGetStreamInfo(VfapiHandle handle, int32_t stream, VfapiVideoStreamInfo* info)
{
    if (handle == nullptr || info == nullptr || stream != kVideoStream || info->size < sizeof(VfapiVideoStreamInfo))
        return kVfapiFail;
    const CSwfSource* source = SourceOf(handle);
    info->lengthLow = source->FrameCount();
    info->lengthHigh = 0;
    info->rate = source->FrameRate();
    // The rate counts 256ths of a frame per second: 6400 over 256 is 25.
    info->scale = 256;
    info->width = source->Width();
    info->height = source->Height();
    info->bitsPerPixel = 24;
    return kVfapiOk;
}

int32_t SwfReadData(VfapiHandle handle, int32_t stream, VfapiReadRequest* request)
{
    if (handle == nullptr || request == nullptr || stream != kVideoStream ||
        request->size < sizeof(VfapiReadRequest) || request->buffer == nullptr)
        return kVfapiFail;
    // The low 32 bits name the frame; one past 2^31 reads as negative, which
    // like any frame past the end means the last.
    const auto frame = static_cast<int32_t>(request->frameLow);
    const bool drawn = SourceOf(handle)->RenderFrame(frame, static_cast<uint8_t*>(request->buffer), request->pitch);
    return drawn ? kVfapiOk : kVfapiFail;
}

}  // extern "C"

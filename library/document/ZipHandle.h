// An open zip file of minizip's reader, closed when its owner goes.
#pragma once

#include <minizip/unzip.h>

#include <memory>

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

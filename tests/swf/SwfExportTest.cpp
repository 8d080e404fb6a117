// The plug-in's exports and entry points as a host calls them: size fields,
// stream numbers and null pointers are checked before anything is written,
// and swf.so exports exactly the two functions a host looks up.
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/SwfEntryPoints.h"
#include "shared/LibraryHandle.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Passes structures filled with one known byte to the plug-in's entry points, then looks at the
// result code and, for calls that must fail, often also at whether a byte past the size field
// changed. Most tests call functions linked into the test program; the last two work on the built
// swf.so, one listing its symbols and one loading it and reading a frame. Where a test covers null
// handles and null structures, the rest of the call is kept plausible so the null is what gets
// refused.
constexpr uint8_t kExportCanary = 0xA7;

// A structure's bytes filled with the canary, its size field set.
template <class T>
T Canaried(uint32_t size)
{
    // T must be plain data with a four-byte size as its first member, because memset overwrites
    // the whole object. The size goes in afterwards, or the fill would wipe it, and it may differ
    // from sizeof T on purpose.
    T value;
    std::memset(&value, kExportCanary, sizeof value);
    value.size = size;
    return value;
}

// True when every byte after the size field still holds the canary.
template <class T>
bool Untouched(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    // The scan begins at byte 4, since Canaried has put a real size in the first four bytes and
    // they would never match the canary.
    for (std::size_t i = sizeof(uint32_t); i < sizeof value; ++i) {
        if (bytes[i] != kExportCanary)
            return false;
    }
    return true;
}

class SwfPluginInfoSize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SwfPluginInfoSize, AcceptsOnly528)
{
    auto info = Canaried<VfapiPluginInfo>(GetParam());
    // 527 and 529 lie one byte either side, so a larger structure is refused as firmly as a
    // smaller one. The object is a full VfapiPluginInfo whatever its field claims, so a stray
    // write shows up as a lost canary.
    if (GetParam() != 528) {
        EXPECT_EQ(vfGetPluginInfo(&info), kVfapiFail);
        EXPECT_TRUE(Untouched(info));
        return;
    }
    ASSERT_EQ(vfGetPluginInfo(&info), kVfapiOk);
    EXPECT_EQ(info.apiVersion, 1u);
    EXPECT_EQ(info.pluginVersion, 1u);
    EXPECT_EQ(info.supportedStreams, 1u);
    EXPECT_STREQ(info.description, "Shockwave Flash VFAPI Plug-In");
    EXPECT_STREQ(info.fileFilter, "Shockwave Flash File |*.swf");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SwfPluginInfoSize, ::testing::Values(527u, 528u, 529u));

class SwfFunctionTableSize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SwfFunctionTableSize, AcceptsOnly48)
{
    auto table = Canaried<VfapiFunctionTable>(GetParam());
    if (GetParam() != 48) {
        EXPECT_EQ(vfGetPluginFunc(&table), kVfapiFail);
        EXPECT_TRUE(Untouched(table));
        return;
    }
    ASSERT_EQ(vfGetPluginFunc(&table), kVfapiOk);
    // Comparing addresses ties the table to the very functions that the tests below call directly.
    EXPECT_EQ(table.openFile, &SwfOpenFile);
    EXPECT_EQ(table.closeFile, &SwfCloseFile);
    EXPECT_EQ(table.getFileInfo, &SwfGetFileInfo);
    EXPECT_EQ(table.getStreamInfo, &SwfGetStreamInfo);
    EXPECT_EQ(table.readData, &SwfReadData);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SwfFunctionTableSize, ::testing::Values(47u, 48u, 49u));

TEST(SwfEntryPoints, NullPointersFail)
{
    EXPECT_EQ(vfGetPluginInfo(nullptr), kVfapiFail);
    EXPECT_EQ(vfGetPluginFunc(nullptr), kVfapiFail);
    VfapiHandle handle = nullptr;
    EXPECT_EQ(SwfOpenFile(nullptr, &handle), kVfapiFail);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(SwfOpenFile(SwfFixture("rect.swf").c_str(), nullptr), kVfapiFail);
    // Closing a null handle counts as success, unlike the other calls here that are given a null.
    EXPECT_EQ(SwfCloseFile(nullptr), kVfapiOk);

    // The sizes are correct, which leaves the null handle as the reason for the three failures
    // that follow.
    auto fileInfo = Canaried<VfapiFileInfo>(sizeof(VfapiFileInfo));
    auto stream = Canaried<VfapiVideoStreamInfo>(sizeof(VfapiVideoStreamInfo));
    auto request = Canaried<VfapiReadRequest>(sizeof(VfapiReadRequest));
    EXPECT_EQ(SwfGetFileInfo(nullptr, &fileInfo), kVfapiFail);
    EXPECT_EQ(SwfGetStreamInfo(nullptr, 1, &stream), kVfapiFail);
    EXPECT_EQ(SwfReadData(nullptr, 1, &request), kVfapiFail);
    EXPECT_TRUE(Untouched(fileInfo));
    EXPECT_TRUE(Untouched(stream));

    // From here the handle is real and the structure pointer is the null one, so the handle check
    // cannot hide a missing pointer check.
    OpenSwf file(SwfFixture("rect.swf"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(SwfGetFileInfo(file.handle(), nullptr), kVfapiFail);
    EXPECT_EQ(SwfGetStreamInfo(file.handle(), 1, nullptr), kVfapiFail);
    EXPECT_EQ(SwfReadData(file.handle(), 1, nullptr), kVfapiFail);
    // The request gets a pitch of 300, one row of 100 pixels at 3 bytes, and frame 0, so that the
    // null buffer stands out as what must be refused.
    request.buffer = nullptr;
    request.pitch = 300;
    request.frameLow = 0;
    EXPECT_EQ(SwfReadData(file.handle(), 1, &request), kVfapiFail);
}

TEST(SwfEntryPoints, StreamTwoAndShortStructuresFail)
{
    OpenSwf file(SwfFixture("rect.swf"));
    ASSERT_TRUE(file.ok());
    auto stream = Canaried<VfapiVideoStreamInfo>(sizeof(VfapiVideoStreamInfo));
    // Stream numbers start at 1, so both neighbours, 2 and 0, must fail and leave the structure
    // alone.
    EXPECT_EQ(SwfGetStreamInfo(file.handle(), 2, &stream), kVfapiFail);
    EXPECT_EQ(SwfGetStreamInfo(file.handle(), 0, &stream), kVfapiFail);
    EXPECT_TRUE(Untouched(stream));
    auto shortStream = Canaried<VfapiVideoStreamInfo>(31);
    EXPECT_EQ(SwfGetStreamInfo(file.handle(), 1, &shortStream), kVfapiFail);
    EXPECT_TRUE(Untouched(shortStream));
    // A claimed size of 7 fails and 8 succeeds just below, which pins the smallest accepted file
    // info to the byte.
    auto shortInfo = Canaried<VfapiFileInfo>(7);
    EXPECT_EQ(SwfGetFileInfo(file.handle(), &shortInfo), kVfapiFail);
    EXPECT_TRUE(Untouched(shortInfo));
    auto fileInfo = Canaried<VfapiFileInfo>(8);
    ASSERT_EQ(SwfGetFileInfo(file.handle(), &fileInfo), kVfapiOk);
    EXPECT_EQ(fileInfo.streams, 1u);

    std::vector<uint8_t> pixels(3 * 100 * 80, kExportCanary);
    VfapiReadRequest request{};
    request.buffer = pixels.data();
    request.pitch = 300;
    // Each pair breaks one rule: size 31 with the valid stream 1, then the valid size 32 with
    // stream 2. The closing call with 32 and 1 succeeds, which shows that the rest of the request
    // was good all along.
    for (const auto& [size, stream] : {std::pair{31u, 1}, std::pair{32u, 2}}) {
        request.size = size;
        EXPECT_EQ(SwfReadData(file.handle(), stream, &request), kVfapiFail);
    }
    // The set keeps distinct values only, so 24000 untouched bytes collapse to the canary alone
    // and a single differing byte adds a second element.
    EXPECT_EQ(std::set<uint8_t>(pixels.begin(), pixels.end()), std::set<uint8_t>{kExportCanary});
    request.size = 32;
    EXPECT_EQ(SwfReadData(file.handle(), 1, &request), kVfapiOk);
}

TEST(SwfSharedObject, ExportsExactlyTheTwoLookUps)
{
    const std::string path = BuiltProgramFolder() + "swf.so";
    const ChildResult nm = RunChild({"/usr/bin/nm", "-D", "--defined-only", path});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> exported;
    std::istringstream lines(nm.out);
    std::string address, type, name;
    // Each line is read as three words. That stays in step because --defined-only drops undefined
    // symbols, which nm lists without an address.
    while (lines >> address >> type >> name) {
        if (type != "A")  // version nodes
            exported.insert(name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"vfGetPluginFunc", "vfGetPluginInfo"}));
}

TEST(SwfSharedObject, ReadsAFrameThroughItsTable)
{
    // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not in
    // the middle of a read.
    LibraryHandle library(::dlopen((BuiltProgramFolder() + "swf.so").c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << ::dlerror();
    // The test program has its own SwfOpenFile, but a lookup through this handle searches the
    // library and its dependencies, so null shows that swf.so keeps the function hidden.
    EXPECT_EQ(::dlsym(library.get(), "SwfOpenFile"), nullptr);
    const auto getFunc = LibrarySymbol<VfapiGetPluginFuncFn>(library, kVfapiGetPluginFuncName);
    ASSERT_NE(getFunc, nullptr);
    VfapiFunctionTable table{};
    table.size = sizeof table;
    ASSERT_EQ(getFunc(&table), kVfapiOk);
    VfapiHandle handle = nullptr;
    ASSERT_EQ(table.openFile(SwfFixture("rect.swf").c_str(), &handle), kVfapiOk);
    std::vector<uint8_t> pixels(3 * 100 * 80);
    VfapiReadRequest request{};
    request.size = sizeof request;
    request.buffer = pixels.data();
    request.pitch = 300;
    EXPECT_EQ(table.readData(handle, 1, &request), kVfapiOk);
    // Pixel 40 of row 35 starts at byte 10620, with green at 10621 and red at 10622. The buffer
    // began as zeros, so the red 255 is the proof that a frame was written.
    const std::size_t inside = (35 * 100 + 40) * 3;  // blue, green, red
    EXPECT_EQ(pixels[inside + 2], 255);
    EXPECT_EQ(pixels[inside + 1], 0);
    // The table's functions live inside the library, so the file has to be closed while it is
    // still loaded.
    EXPECT_EQ(table.closeFile(handle), kVfapiOk);
}

}  // namespace

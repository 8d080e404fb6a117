/*
 * Makes the SWF fixtures on first use, opens them through the plug-in's entry points and brings
 * frames and PPM files into one packed picture layout, so that tests compare colours at single
 * points. A test turns a fixture's name into a path, opens it for as long as the object lives,
 * checks that the open worked and then reads frames by number. The stream's width and height set
 * the buffer and pitch of every read, so a read asks for them first. A failed read counts as a
 * test failure unless the caller takes the result itself.
 */
#include "tests/swf/SwfTestSupport.h"

#include "plugins/swf/SwfEntryPoints.h"

#include "tests/support/FixtureFolder.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

// Fontconfig loses a few bytes once per process while it reads its
// configuration, the first time text is laid out in a device font; that is
// not the plug-in's leak.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

const std::string& SwfFixtureFolder()
{
    // Without its trailing "/".
    static const std::string folder = [] {
        std::string made = MadeFixtureFolder("swf-fixtures", {"/usr/bin/python3", SourceFolder() + "tests/swf/make-swf-fixtures.py"});
        made.pop_back();
        return made;
    }();
    return folder;
}

std::string SwfFixture(const std::string& name)
{
    return SwfFixtureFolder() + "/" + name;
}

std::string ToText(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Rows follow each other without padding: in a picture 40 wide, (20, 20) starts at (20 × 40 + 20)
// × 3 = byte 2460. The caller keeps x and y inside the picture; nothing checks them here.
Rgb Picture::At(int x, int y) const
{
    const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const std::size_t i = (row + static_cast<std::size_t>(x)) * 3;
    return {bgr[i + 2], bgr[i + 1], bgr[i]};
}

OpenSwf::OpenSwf(const std::string& path)
{
    // The handle is reset to null on failure, whatever the call left in it, because ok() looks at
    // nothing else.
    if (SwfOpenFile(path.c_str(), &m_handle) != kVfapiOk)
        m_handle = nullptr;
}

OpenSwf::~OpenSwf()
{
    SwfCloseFile(m_handle);
}

VfapiVideoStreamInfo OpenSwf::Stream() const
{
    VfapiVideoStreamInfo info{};
    info.size = sizeof info;
    EXPECT_EQ(SwfGetStreamInfo(m_handle, 1, &info), kVfapiOk);
    return info;
}

// The picture comes back at the stream's size even when the read failed. A caller that expects a
// failure must pass `ok`; without it the failure is reported here.
Picture OpenSwf::Read(uint32_t frame, bool* ok) const
{
    const VfapiVideoStreamInfo info = Stream();
    Picture p;
    p.width = info.width;
    p.height = info.height;
    p.bgr.assign(3 * static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
    VfapiReadRequest request{};
    request.size = sizeof request;
    request.frameLow = frame;
    request.buffer = p.bgr.data();
    request.pitch = 3 * p.width;
    const bool read = SwfReadData(m_handle, 1, &request) == kVfapiOk;
    if (ok != nullptr)
        *ok = read;
    else
        EXPECT_TRUE(read) << "frame " << frame;
    return p;
}

Picture ReadPpm(const std::string& path)
{
    const std::string data = ReadFileForTest(path);
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    Picture p;
    if (magic != "P6" || width < 1 || height < 1 || max != 255)
        return p;
    const std::size_t size = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    if (data.size() < at + size)
        return p;
    p.width = width;
    p.height = height;
    p.bgr.resize(size);
    for (std::size_t i = 0; i < size; i += 3) {  // PPM holds red, green, blue
        p.bgr[i] = static_cast<uint8_t>(data[at + i + 2]);
        p.bgr[i + 1] = static_cast<uint8_t>(data[at + i + 1]);
        p.bgr[i + 2] = static_cast<uint8_t>(data[at + i]);
    }
    return p;
}

// Helpers of the SWF plug-in's tests: the hand-built fixtures (made once per
// run by make-swf-fixtures.py), files opened through the plug-in's entry
// points, and the frames they read as pictures to look at.
#pragma once

#include "platform/vfapi/Vfapi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The folder the fixtures were written to; the test fails when python3 failed.
const std::string& SwfFixtureFolder();
std::string SwfFixture(const std::string& name);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string ToText(const Rgb& c);
// The colours of sprite.swf's four frames, shown at (20, 20) of the stage.
inline constexpr Rgb kSprite[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}};
// Every channel within `tolerance` levels.
bool Near(const Rgb& a, const Rgb& b, int tolerance);

// A frame, top row first, three bytes (blue, green, red) per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
    Rgb At(int x, int y) const;
};

// A file opened with SwfOpenFile, closed with SwfCloseFile.
class OpenSwf {
public:
    explicit OpenSwf(const std::string& path);
    ~OpenSwf();
    OpenSwf(const OpenSwf&) = delete;
    OpenSwf& operator=(const OpenSwf&) = delete;

    bool ok() const { return m_handle != nullptr; }
    VfapiHandle handle() const { return m_handle; }
    VfapiVideoStreamInfo Stream() const;
    // Reads a frame with a pitch of 3 × width; `ok` is false when the read failed.
    Picture Read(uint32_t frame, bool* ok = nullptr) const;

private:
    VfapiHandle m_handle = nullptr;
};

// A picture from a binary PPM file; empty when it is none.
Picture ReadPpm(const std::string& path);

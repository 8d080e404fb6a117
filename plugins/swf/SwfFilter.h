// The filters of a placed object (PlaceObject3, and the records of
// DefineButton2): drop shadow, blur, glow, bevel, gradient glow, gradient
// bevel, convolution and colour matrix, read once when a movie is loaded,
// their values checked and capped. ApplySwfFilter draws them.
#pragma once

#include "plugins/swf/SwfByteReader.h"
#include "plugins/swf/SwfRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Caps on what a filter may ask for: a blur's box width and its passes
// (the most a player offers), an offset, a strength, a kernel's side.
inline constexpr double kMaxFilterBlur = 255;
inline constexpr int kMaxFilterPasses = 15;
inline constexpr double kMaxFilterDistance = 1024;
inline constexpr double kMaxFilterStrength = 255;
inline constexpr int kMaxKernelSide = 15;

struct SwfFilter {
    enum class Kind : uint8_t {
        DropShadow = 0,
        Blur = 1,
        Glow = 2,
        Bevel = 3,
        GradientGlow = 4,
        Convolution = 5,
        ColourMatrix = 6,
        GradientBevel = 7,
    };
    Kind kind = Kind::Blur;

    // Blurs: the width of the box in pixels and how often it is passed over.
    double blurX = 0, blurY = 0;
    int passes = 1;
    // Shadows, glows and bevels: where the shadow falls (radians, pixels),
    // how strongly, and how it meets the object.
    double angle = 0, distance = 0;
    double strength = 1;
    bool inner = false;            // inside the object's outline
    bool knockout = false;         // the object itself cut away
    bool compositeSource = true;   // false: only the shadow or glow is drawn
    bool onTop = false;            // bevels: over the object, inside and out
    SwfRgba colour;                // drop shadow and glow; a bevel's shadow
    SwfRgba highlight;             // a bevel's lit side
    // Gradient glows and bevels: colours by ratio (0 to 255, rising).
    std::vector<std::pair<uint8_t, SwfRgba>> gradient;

    // Convolution: a kernel of columns × rows, centred on the pixel.
    int columns = 0, rows = 0;
    double divisor = 1, bias = 0;
    std::vector<double> kernel;
    SwfRgba defaultColour;  // beyond the edge, unless clamp
    bool clamp = false;
    bool preserveAlpha = false;

    // Colour matrix: rows for red, green, blue and alpha, each four factors
    // and an offset (in 0 to 255).
    std::array<double, 20> matrix{};
};
using SwfFilterList = std::vector<SwfFilter>;

// How far past an object its filters draw, in whole pixels each way.
struct SwfReach {
    int x = 0, y = 0;
};

// Reads a FILTERLIST into `filters`. A filter whose values cannot be used
// (a kernel that is empty, larger than the cap or not finite, a colour
// matrix that is not finite, a gradient without colours) is read past and
// left out, as are those past `budget`, which each filter kept lowers.
// False when the list is cut short or names a filter there is none of.
bool ReadSwfFilterList(SwfByteReader& r, std::size_t& budget, SwfFilterList& filters);

// How far the filters together draw past what they are given.
SwfReach FilterReach(const SwfFilterList& filters);

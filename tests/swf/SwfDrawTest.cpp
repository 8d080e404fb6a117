// Frames of hand-built files, their colours checked at points away from
// edges: backgrounds, shapes placed, moved, tinted and removed, gradients,
// bitmaps of every kind, holes, clip layers, sprites, frames past the end,
// and what a movie holds beyond shapes: lines with their own fills and caps,
// nine-slice scaling, morph shapes, buttons, text and fields, video, sound.
#include "tests/swf/SwfTestSupport.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// These differ from one another by 255 in at least one channel, so even the widest tolerance used
// below, 12, cannot take one for another.
const Rgb kWhite{255, 255, 255};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// One pixel to look at and the colour it must have. Coordinates are pixels of the picture that
// Read returns, counted from 0 at the top left.
struct Point {
    int x, y;
    Rgb colour;
    // Handed to Near as it is. Left out, it is 0, which suits flat colours; blends, gradients and
    // antialiased text give a few levels of room for rounding.
    int tolerance = 0;
};

// The parameter of one SwfDraw test. Several cases may share a file and a frame and differ just in
// their points, so that a failure names the feature that broke.
struct DrawCase {
    // GoogleTest uses it as the test's suffix, so it must be unique within its suite and hold
    // letters, digits and underscores only.
    std::string name;  // of the test
    std::string file;
    // Counted from 0, and unsigned so that a case can ask for a number beyond the signed range.
    uint32_t frame;
    std::vector<Point> points;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DrawCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state: each case opens its own file, so the cases can run alone or in any order.
class SwfDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(SwfDraw, ShowsTheColoursAtThePoints)
{
    const DrawCase& c = GetParam();
    OpenSwf file(SwfFixture(c.file));
    // Fatal, because there is no picture to check when the file did not open.
    ASSERT_TRUE(file.ok());
    const Picture picture = file.Read(c.frame);
    for (const Point& p : c.points) {
        const Rgb seen = picture.At(p.x, p.y);
        // Not fatal, so one run reports all the wrong points of a case; the pattern of misses
        // often tells a shifted shape from a wrong colour.
        EXPECT_TRUE(Near(seen, p.colour, p.tolerance))
            << "at (" << p.x << ", " << p.y << "): " << ToText(seen) << ", expected " << ToText(p.colour);
    }
}

// Most cases pair points inside a shape with points outside it, so a shape that is too large fails
// as surely as a missing one. HalfTransparent expects red at half alpha over blue, {128, 0, 128}.
// The sprite has four frames, so frames 4 and 5 show kSprite[0] and kSprite[1] again. Frame
// 0x80000000 would turn negative in a signed 32-bit integer, yet must still show the last frame.
INSTANTIATE_TEST_SUITE_P(
    Files, SwfDraw,
    ::testing::Values(
        DrawCase{"RedRectangle", "rect.swf", 0, {{40, 35, kRed}, {21, 21, kRed}, {10, 10, kWhite}, {70, 60, kWhite}}},
        DrawCase{"PlacedFirst", "move.swf", 0, {{40, 35, kRed}, {70, 55, kWhite}}},
        DrawCase{"MovedOnTheSecondFrame", "move.swf", 1, {{70, 55, kRed}, {30, 30, kWhite}}},
        DrawCase{"RemovedOnTheThird", "move.swf", 2, {{70, 55, kWhite}, {40, 35, kWhite}}},
        DrawCase{"HalfTransparent", "alpha.swf", 0, {{40, 35, {128, 0, 128}, 2}, {5, 5, kBlue}}},
        DrawCase{"Gradients",
                 "gradients.swf",
                 0,
                 {{5, 50, kRed, 3}, {95, 50, kBlue, 3}, {150, 50, kGreen, 3}, {105, 5, {255, 255, 0}, 3},
                  {195, 95, {255, 255, 0}, 3}}},
        DrawCase{"SquareWithAHole", "hole.swf", 0, {{20, 20, kRed}, {50, 50, kWhite}, {70, 50, kRed}, {5, 5, kWhite}}},
        DrawCase{"ClipLayer",
                 "clip.swf",
                 0,
                 {{50, 25, kRed}, {50, 75, kGreen}, {20, 25, kWhite}, {85, 75, kWhite}, {5, 50, kBlue}}},
        DrawCase{"SpriteFrame0", "sprite.swf", 0, {{20, 20, kSprite[0]}}},
        DrawCase{"SpriteFrame1", "sprite.swf", 1, {{20, 20, kSprite[1]}}},
        DrawCase{"SpriteFrame2", "sprite.swf", 2, {{20, 20, kSprite[2]}}},
        DrawCase{"SpriteFrame3", "sprite.swf", 3, {{20, 20, kSprite[3]}}},
        DrawCase{"SpriteLoopsToFrame0", "sprite.swf", 4, {{20, 20, kSprite[0]}}},
        DrawCase{"SpriteLoopsToFrame1", "sprite.swf", 5, {{20, 20, kSprite[1]}}},
        DrawCase{"FramePastTheEndIsTheLast", "three.swf", 1000, {{15, 15, kBlue}}},
        DrawCase{"FrameNumberAbove2To31IsTheLast", "three.swf", 0x80000000u, {{15, 15, kBlue}}},
        DrawCase{"DamagedTagsDrawNothing", "hostile.swf", 0, {{50, 50, kRed}, {10, 10, kWhite}, {10, 80, kWhite}}}),
    [](const auto& info) { return info.param.name; });

// What a movie holds beyond shapes: every bitmap kind, lines with their own
// fills and caps, nine-slice scaling.
const Rgb kHalfBlueOverWhite{153, 178, 229};  // 0x3366CC at alpha 128 over white

// In the morph, shape and colour change together: red at x 20, then {128, 0, 127}, the midpoint of
// red and blue, at x 50, then blue at x 80, with the place it left white again. Along the gradient
// line blue has reached 16 of 255 at x 30 and half at x 100. Text is checked on strokes and in the
// gaps between them; points on device-font strokes get a tolerance of 12, those on embedded glyphs
// none. After a damaged video frame the earlier red must stay until frame 2 brings blue.
INSTANTIATE_TEST_SUITE_P(
    Content, SwfDraw,
    ::testing::Values(
        DrawCase{"Lossless15Bit", "lossless15.swf", 0, {{11, 11, kRed}, {16, 12, {0, 132, 255}}, {5, 5, kWhite}}},
        DrawCase{"GifWithATransparentIndex", "gif.swf", 0, {{11, 11, kRed}, {16, 14, kBlue}, {5, 5, kBlue}}},
        DrawCase{"Jpeg4WithHalfAlpha", "jpeg4.swf", 0, {{18, 18, kHalfBlueOverWhite, 4}, {5, 5, kWhite}}},
        DrawCase{"GradientLineWithTwoCaps",
                 "line-gradient.swf",
                 0,
                 {{30, 30, {239, 0, 16}, 8},
                  {100, 25, {128, 0, 127}, 8},
                  {185, 30, kBlue, 8},  // the square end cap
                  {15, 30, kWhite},     // no start cap
                  {100, 10, kWhite},
                  {100, 50, kWhite}}},
        DrawCase{"MorphAtTheStart", "morph.swf", 0, {{20, 20, kRed}, {20, 60, kRed}, {50, 20, kWhite}, {80, 60, kWhite}}},
        DrawCase{"MorphHalfWay",
                 "morph.swf",
                 1,
                 {{50, 20, {128, 0, 127}, 2}, {50, 60, {128, 0, 127}, 2}, {20, 20, kWhite}, {80, 60, kWhite}}},
        DrawCase{"MorphAtTheEnd", "morph.swf", 2, {{80, 20, kBlue}, {80, 60, kBlue}, {20, 20, kWhite}, {50, 60, kWhite}}},
        DrawCase{"ButtonsInTheirUpState",
                 "buttons.swf",
                 0,
                 {{20, 20, kGreen}, {50, 20, kWhite}, {80, 20, {255, 255, 0}}, {5, 5, kWhite}}},
        DrawCase{"DefineTextWithFont2Squares",
                 "text.swf",
                 0,
                 {{18, 32, kRed}, {43, 32, kRed}, {68, 32, kRed}, {30, 32, kWhite}, {18, 45, kWhite}, {18, 20, kWhite}}},
        DrawCase{"DefineText2WithFont3Squares",
                 "text.swf",
                 0,
                 {{18, 72, kBlue}, {43, 72, kBlue}, {68, 72, kBlue}, {55, 72, kWhite}, {80, 72, kWhite}}},
        DrawCase{"DefineTextInADeviceFont",
                 "device-text.swf",
                 0,
                 {{14, 30, {0, 120, 0}, 12}, {44, 30, {0, 120, 0}, 12}, {74, 30, {0, 120, 0}, 12},
                  {20, 28, {0, 120, 0}, 12}, {20, 10, kWhite}, {20, 45, kWhite}, {30, 30, kWhite}}},
        // Device fonts: a field with its border (black) and background
        // (white) on a grey stage; the H of "Hello" in the text colour; the
        // bars of the three kanji for one.
        DrawCase{"EditTextLatinInADeviceFont",
                 "edit-text.swf",
                 0,
                 {{10, 30, {0, 0, 0}}, {189, 30, {0, 0, 0}}, {100, 10, {0, 0, 0}}, {150, 40, kWhite},
                  {5, 5, {200, 200, 200}}, {16, 30, {200, 0, 0}, 12}, {22, 28, {200, 0, 0}, 12}}},
        DrawCase{"EditTextJapaneseInADeviceFont",
                 "edit-text.swf",
                 0,
                 {{25, 75, {0, 0, 200}, 12}, {55, 75, {0, 0, 200}, 12}, {85, 75, {0, 0, 200}, 12},
                  {25, 70, kWhite}, {25, 81, kWhite}, {150, 75, kWhite}}},
        DrawCase{"ShiftJisTextOfAnOlderMovie",
                 "shift-jis.swf",
                 0,
                 {{25, 25, {0, 0, 200}, 12}, {55, 25, {0, 0, 200}, 12}, {25, 20, kWhite}, {25, 31, kWhite},
                  {20, 70, {0, 150, 0}}, {40, 70, {0, 150, 0}}, {60, 70, kWhite}}},
        DrawCase{"EditTextInEmbeddedGlyphs",
                 "edit-text.swf",
                 0,
                 {{20, 120, {0, 150, 0}}, {40, 120, {0, 150, 0}}, {60, 120, {0, 150, 0}}, {30, 120, {200, 200, 200}},
                  {75, 120, {200, 200, 200}}}},
        DrawCase{"EditTextHtmlRightAlignedAndColoured",
                 "edit-text.swf",
                 0,
                 {{113, 168, {0, 192, 0}, 12}, {40, 168, {200, 200, 200}}, {20, 160, {200, 200, 200}}}},
        DrawCase{"VideoAtItsRatioScaledByItsMatrix",
                 "video.swf",
                 0,
                 {{40, 30, kGreen}, {72, 56, kGreen}, {12, 12, kGreen}, {78, 30, kWhite}, {40, 62, kWhite},
                  {5, 5, kWhite}}},
        DrawCase{"VideoMovedToItsNextRatio", "video.swf", 1, {{40, 30, kBlue}, {78, 30, kWhite}}},
        DrawCase{"DamagedVideoFrameLeavesTheOneBefore", "video-damaged.swf", 1, {{16, 12, kRed}}},
        DrawCase{"VideoAfterADamagedFrame", "video-damaged.swf", 2, {{16, 12, kBlue}}},
        DrawCase{"SoundTagsIgnoredFirstFrame", "sound.swf", 0, {{10, 10, kRed}, {30, 30, kWhite}}},
        DrawCase{"SoundTagsIgnoredSecondFrame", "sound.swf", 1, {{10, 10, kGreen}, {30, 30, kWhite}}},
        DrawCase{"NineSliceBoxScaledThreeTimes",
                 "nine-slice.swf",
                 0,
                 {{12, 40, kRed}, {18, 40, kGreen}, {40, 40, kGreen}, {62, 40, kGreen}, {68, 40, kRed},
                  {40, 12, kRed}, {40, 18, kGreen}, {40, 68, kRed}, {75, 40, kWhite}}}),
    [](const auto& info) { return info.param.name; });

// Composing as a player does: every blend mode over a grey stage, erase
// and alpha inside a layer, a layer's one alpha over overlapping children,
// hidden objects and the opaque background of a cached bitmap.
const Rgb kGrey{102, 128, 128};

// Two squares per mode, 20 pixels apart: red over grey (top) and
// (60, 200, 100) over grey (bottom); the colours are the modes' formulas.
std::vector<DrawCase> BlendCases()
{
    struct Mode {
        std::string name;
        // The results expected for the two source squares, not the sources themselves.
        Rgb red, other;
    };
    // The order is that of the columns in blend.swf, since the position below follows from the
    // index. With the grey {102, 128, 128} as backdrop and {60, 200, 100} as source, Multiply
    // gives 60 * 102 / 255 = 24 for red, Screen 60 + 102 - 24 = 138 and Difference 102 - 60 = 42.
    // Add stops at 255 for green (200 + 128), Subtract at 0 (128 - 200). Invert ignores the source
    // colour, so both squares end as {153, 127, 127}. Overlay chooses its formula by the backdrop,
    // Hardlight by the source.
    const Mode modes[] = {{"Normal", kRed, {60, 200, 100}},
                          {"Layer", kRed, {60, 200, 100}},
                          {"Multiply", {102, 0, 0}, {24, 100, 50}},
                          {"Screen", {255, 128, 128}, {138, 228, 178}},
                          {"Lighten", {255, 128, 128}, {102, 200, 128}},
                          {"Darken", {102, 0, 0}, {60, 128, 100}},
                          {"Difference", {153, 128, 128}, {42, 72, 28}},
                          {"Add", {255, 128, 128}, {162, 255, 228}},
                          {"Subtract", {0, 128, 128}, {42, 0, 28}},
                          {"Invert", {153, 127, 127}, {153, 127, 127}},
                          {"Overlay", {204, 1, 1}, {48, 200, 101}},
                          {"Hardlight", kRed, {48, 200, 100}}};
    std::vector<DrawCase> cases;
    // The first column is read at x 12 and each next one 20 further on: Multiply, the third, at 52
    // and Hardlight, the twelfth, at 232.
    int x = 12;
    for (const Mode& mode : modes) {
        // The tolerance of 3 allows for the rounding of the formulas to whole levels.
        cases.push_back({"Blend" + mode.name, "blend.swf", 0, {{x, 25, mode.red, 3}, {x, 75, mode.other, 3}}});
        x += 20;
    }
    return cases;
}

// The prefix keeps these names apart from the other groups: a case runs as
// Blends/SwfDraw.ShowsTheColoursAtThePoints/BlendMultiply.
INSTANTIATE_TEST_SUITE_P(Blends, SwfDraw, ::testing::ValuesIn(BlendCases()),
                         [](const auto& info) { return info.param.name; });

// The layer cases follow from mixing with kGrey at half alpha. Red alone gives {179, 64, 64} and
// green alone {51, 192, 64}. In the layer x 235 and x 260 must both show that plain green, so no
// red comes through. In the plain sprite each child is mixed by itself: green over {179, 64, 64}
// gives {89, 160, 32}. The hidden object of visible.swf must leave white on frame 0 and appear on
// frame 1.
INSTANTIATE_TEST_SUITE_P(
    Compose, SwfDraw,
    ::testing::Values(
        DrawCase{"EraseInsideALayer", "layers.swf", 0, {{30, 40, kBlue}, {70, 20, kGrey}, {70, 40, kBlue}}},
        DrawCase{"AlphaInsideALayer", "layers.swf", 0, {{120, 30, {51, 64, 192}, 2}, {160, 30, kGrey}}},
        DrawCase{"LayerTakesItsAlphaAsOne",
                 "layers.swf",
                 0,
                 {{200, 30, {179, 64, 64}, 2}, {235, 30, {51, 192, 64}, 2}, {260, 30, {51, 192, 64}, 2}}},
        DrawCase{"PlainSpriteShowsItsChildrenThroughEachOther", "layers.swf", 0, {{320, 30, {89, 160, 32}, 2}}},
        DrawCase{"EraseWithoutALayerErasesNothing", "layers.swf", 0, {{20, 70, kBlue}}},
        DrawCase{"HiddenObjectDrawsNothing", "visible.swf", 0, {{20, 20, kWhite}, {20, 50, kGreen}}},
        DrawCase{"HiddenObjectShownByAMove", "visible.swf", 1, {{20, 20, kRed}, {20, 50, kGreen}}},
        DrawCase{"OpaqueBackgroundFillsTheBounds",
                 "visible.swf",
                 0,
                 {{65, 15, kBlue}, {95, 45, kBlue}, {80, 30, kRed}, {105, 30, kWhite}}}),
    [](const auto& info) { return info.param.name; });

// Filters on 40 x 40 squares, each in a cell of 80 x 80 pixels with the
// square at (20, 20); make-swf-fixtures.py lists the cells. Blurs are boxes
// of the filter's width: a box 8 wide leaves a pixel 1 outside the square
// 3.5 / 8 covered, 3 outside 1.5 / 8; three passes reach 6 outside with
// 0.092. The bevel's and the gradient bevel's colours follow from a box 4
// wide and the blurred alpha 2.83 pixels towards and away from the light.
const Rgb kBlack{0, 0, 0};

// A coverage of 3.5 / 8 over white leaves 255 * (1 - 0.4375) = 143 in the channels the colour
// lacks, as the blur, both glows and the button expect. In the inner bevel the centre of pixel 182
// lies 2.5 inside the edge; 2.83 further out the box covers 1.67 / 4 = 0.417, and the difference
// from 1, 0.583, times 255 gives 148. In FiltersBeforeTheBlend {153, 127, 127} is the difference
// of white and kGrey: filtering after the blend would leave plain white there.
INSTANTIATE_TEST_SUITE_P(
    Filters, SwfDraw,
    ::testing::Values(
        DrawCase{"DropShadowFallsAlongItsAngle",
                 "filters.swf",
                 0,
                 {{40, 40, kRed}, {64, 45, kBlack}, {45, 64, kBlack}, {64, 24, kWhite}, {24, 64, kWhite},
                  {15, 40, kWhite}}},
        DrawCase{"DropShadowStraightDown", "filters.swf", 0, {{120, 65, kBlack}, {143, 40, kWhite}, {100, 25, kRed}}},
        DrawCase{"BlurIsABoxOfItsWidth",
                 "filters.swf",
                 0,
                 {{200, 40, kRed}, {179, 40, {255, 143, 143}, 2}, {177, 40, {255, 207, 207}, 2}, {172, 40, kWhite}}},
        DrawCase{"BlurQualityIsItsPasses",
                 "filters.swf",
                 0,
                 {{280, 40, kRed}, {254, 40, {255, 232, 232}, 2}, {252, 40, {255, 247, 247}, 2}}},
        DrawCase{"GlowAroundItsObject",
                 "filters.swf",
                 0,
                 {{40, 120, kRed}, {19, 120, {143, 255, 143}, 2}, {12, 120, kWhite}}},
        DrawCase{"GlowKnockingItsObjectOut", "filters.swf", 0, {{120, 120, kWhite}, {99, 120, {143, 255, 143}, 2}}},
        DrawCase{"InnerBevelLitFromItsAngle",
                 "filters.swf",
                 0,
                 {{200, 120, kBlue}, {182, 120, {148, 148, 255}, 4}, {200, 102, {148, 148, 255}, 4},
                  {218, 120, {0, 0, 43}, 4}, {200, 137, {0, 0, 107}, 6}, {170, 120, kWhite}}},
        DrawCase{"ColourMatrixTurnsRedGrey", "filters.swf", 0, {{280, 120, {77, 77, 77}, 1}, {250, 120, kWhite}}},
        DrawCase{"ConvolutionKernelDivisorAndBias", "filters.swf", 0, {{40, 200, {178, 50, 50}, 1}}},
        DrawCase{"GradientGlowTakesItsColourFromTheRamp",
                 "filters.swf",
                 0,
                 {{120, 200, kRed}, {99, 200, {143, 143, 255}, 3}}},
        DrawCase{"InnerGradientBevel",
                 "filters.swf",
                 0,
                 {{200, 200, kBlue}, {182, 200, {149, 149, 255}, 4}, {218, 200, {35, 35, 77}, 4}}},
        DrawCase{"FiltersApplyInTheirOrder", "filters.swf", 0, {{280, 200, {77, 77, 77}, 1}, {300, 200, {209, 209, 209}, 3}}},
        DrawCase{"FiltersBeforeTheBlend",
                 "filters.swf",
                 0,
                 {{40, 280, {153, 128, 128}, 2}, {64, 290, {153, 127, 127}, 2}, {70, 280, kGrey}, {10, 290, kGrey}}},
        DrawCase{"InnerDropShadow", "filters.swf", 0, {{103, 290, {48, 0, 0}, 8}, {137, 290, kRed}, {95, 290, kWhite}}},
        DrawCase{"ButtonRecordWithAFilter", "filters.swf", 0, {{200, 280, kRed}, {179, 280, {143, 255, 143}, 2}}},
        DrawCase{"FiltersPastTheirCapsOrDamaged",
                 "hostile-filters.swf",
                 0,
                 {{20, 20, kRed}, {50, 20, kRed}, {80, 20, kRed}, {110, 20, kRed}, {20, 45, kRed}, {25, 55, kWhite},
                  {50, 45, kWhite}, {80, 45, kWhite}, {110, 45, kRed}}},
        DrawCase{"DropShadowHidingItsObject",
                 "filters.swf",
                 0,
                 {{300, 300, kBlack}, {282, 282, kBlack}, {263, 263, kWhite}}}),
    [](const auto& info) { return info.param.name; });

// Checks the whole picture, corners and edges included, where the other tests look at chosen
// points.
TEST(SwfDrawBackground, FillsEveryPixel)
{
    OpenSwf file(SwfFixture("background.swf"));
    ASSERT_TRUE(file.ok());
    const Picture picture = file.Read(0);
    for (int y = 0; y < picture.height; ++y) {
        // The comparison inside is fatal: the first wrong pixel ends the test instead of reporting
        // thousands.
        for (int x = 0; x < picture.width; ++x)
            ASSERT_EQ(picture.At(x, y), (Rgb{10, 120, 200})) << x << ", " << y;
    }
}

// Compares bitmap fills pixel by pixel with a list kept beside the movie. No tolerance is given,
// since at one to one no pixel should be mixed with its neighbours.
TEST(SwfDrawBitmap, LosslessFillsAtOneToOneShowTheirPixels)
{
    OpenSwf file(SwfFixture("bitmap.swf"));
    ASSERT_TRUE(file.ok());
    const Picture picture = file.Read(0);
    std::ifstream expected(SwfFixture("bitmap.expected"));
    int x, y, r, g, b, count = 0;
    // Each record is five numbers: x, y, red, green, blue. Reading stops at the end of the list or
    // at the first thing that is not a number.
    while (expected >> x >> y >> r >> g >> b) {
        EXPECT_EQ(picture.At(x, y), (Rgb{r, g, b})) << "at " << x << ", " << y;
        ++count;
    }
    // 48 + 20 = 68 records. A list that is missing or cut short would otherwise pass with few or
    // no comparisons.
    EXPECT_EQ(count, 8 * 6 + 5 * 4);
}

TEST(SwfDrawPictures, JpegWithTablesJpegWithAlphaAndPngShow)
{
    // A JPEG and a PNG of one colour each, made by ffmpeg, stored in the ways
    // SWF stores pictures, each filling a 16 x 16 square at x 0, 20, 40, 60.
    TempDir dir;
    // The lavfi source makes the picture from its description, so no input file is needed, and one
    // frame is written. True means that ffmpeg ended with exit code 0.
    auto ffmpeg = [](const std::string& source, const std::string& out, const char* format) {
        return RunChild({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                         "-frames:v", "1", "-pix_fmt", format, out})
                   .exitCode == 0;
    };
    ASSERT_TRUE(ffmpeg("color=c=0x3366CC:s=16x16", dir.file("p.jpg"), "yuvj444p"));
    ASSERT_TRUE(ffmpeg("color=c=0xCC6633:s=16x16", dir.file("p.png"), "rgb24"));
    // The script packs both pictures into one movie. It needs the two files made above, so those
    // steps are fatal when they fail, as this one is.
    ASSERT_EQ(RunChild({"/usr/bin/python3", SourceFolder() + "tests/swf/make-swf-fixtures.py", "pictures",
                        dir.file("p.jpg"), dir.file("p.png"), dir.file("pictures.swf")})
                  .exitCode,
              0);
    OpenSwf file(dir.file("pictures.swf"));
    ASSERT_TRUE(file.ok());
    const Picture picture = file.Read(0);
    // The colour given to ffmpeg for the JPEG. JPEG is lossy, so its squares are compared with a
    // tolerance of 4.
    const Rgb jpeg{0x33, 0x66, 0xCC};
    EXPECT_TRUE(Near(picture.At(8, 8), jpeg, 4)) << "DefineBits with JPEGTables: " << ToText(picture.At(8, 8));
    EXPECT_TRUE(Near(picture.At(28, 8), jpeg, 4)) << "DefineBitsJPEG2: " << ToText(picture.At(28, 8));
    EXPECT_TRUE(Near(picture.At(44, 8), jpeg, 4)) << "DefineBitsJPEG3, opaque: " << ToText(picture.At(44, 8));
    // The square from x 40 to 55 is read twice: opaque at 44 and transparent at 52, where the
    // white stage must show exactly.
    EXPECT_EQ(picture.At(52, 8), kWhite) << "DefineBitsJPEG3, transparent";
    EXPECT_TRUE(Near(picture.At(68, 8), {0xCC, 0x66, 0x33}, 4)) << "PNG: " << ToText(picture.At(68, 8));
}

// Reads frames forwards, backwards and twice in a row from one open file, so anything a read
// leaves behind that changes a later frame shows up here.
TEST(SwfDrawOrder, AnyOrderOfFramesGivesTheSameFrames)
{
    OpenSwf file(SwfFixture("sprite.swf"));
    ASSERT_TRUE(file.ok());
    // Frame 5 comes first and last, and must give kSprite[5 % 4], that is kSprite[1], both times.
    // Going from 5 to 0 steps back, and 1 followed by 1 asks for the same frame again.
    for (uint32_t frame : {5u, 0u, 3u, 2u, 4u, 1u, 1u, 5u})
        EXPECT_EQ(file.Read(frame).At(20, 20), kSprite[frame % 4]) << "frame " << frame;
    OpenSwf three(SwfFixture("three.swf"));
    ASSERT_TRUE(three.ok());
    // Indexed by frame number, so the frames asked for below must stay within 0 to 2.
    const Rgb colours[] = {kRed, kGreen, kBlue};
    for (uint32_t frame : {2u, 0u, 1u, 0u, 2u})
        EXPECT_EQ(three.Read(frame).At(15, 15), colours[frame]) << "frame " << frame;
}

}  // namespace

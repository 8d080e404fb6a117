// What a movie's tags say, once walked: the characters it defines, and for
// the main timeline and every sprite, the frames with the display-list
// changes each one makes and, for sprites, what their actions do to their
// own timeline, and the labels of their frames. The player replays these;
// nothing here changes after the walk.
#pragma once

#include "plugins/swf/SwfBitmap.h"
#include "plugins/swf/SwfFilter.h"
#include "plugins/swf/SwfMorphShape.h"
#include "plugins/swf/SwfText.h"
#include "plugins/swf/SwfVideo.h"
#include "plugins/swf/SwfRecords.h"
#include "plugins/swf/SwfShape.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// How a placed object is composed onto what lies below it. Values outside
// the list (0 among them) are drawn as Normal.
enum class SwfBlendMode : uint8_t {
    Normal = 1,
    Layer,
    Multiply,
    Screen,
    Lighten,
    Darken,
    Difference,
    Add,
    Subtract,
    Invert,
    Alpha,
    Erase,
    Overlay,
    Hardlight,
};

// The blend mode a placement's byte names.
inline SwfBlendMode ToBlendMode(uint8_t value)
{
    return value >= 2 && value <= 14 ? static_cast<SwfBlendMode>(value) : SwfBlendMode::Normal;
}

// PlaceObject, PlaceObject2 or PlaceObject3: the placing fields.
struct SwfPlace {
    uint16_t depth = 0;
    uint16_t characterId = 0;
    uint16_t clipDepth = 0;
    uint16_t ratio = 0;  // a morph's point between its shapes; a video's frame
    bool hasCharacter = false;
    bool hasRatio = false;
    bool move = false;
    bool hasMatrix = false;
    bool hasCxform = false;
    bool hasClipDepth = false;
    bool hasFilters = false;
    bool hasBlendMode = false;
    bool hasVisible = false;
    bool visible = true;
    // PlaceObject3: the opaque background a cached bitmap of the object has.
    bool hasOpaqueBackground = false;
    SwfBlendMode blendMode = SwfBlendMode::Normal;
    SwfRgba opaqueBackground;
    SwfMatrix matrix;
    SwfCxform cxform;
    SwfFilterList filters;
};

struct SwfAction {
    enum class Kind : uint8_t { Place, Remove, Background };
    Kind kind = Kind::Place;
    uint16_t depth = 0;    // Remove
    SwfRgba colour;        // Background
    uint32_t position = 0; // main timeline: the tag's index, for finding characters
    SwfPlace place;        // Place
};

// One action of a frame that moves its timeline: stop, play, go to a frame
// (from 0) or to a label, to the next or the previous frame.
struct SwfTimelineOp {
    enum class Kind : uint8_t { Stop, Play, GotoFrame, GotoLabel, NextFrame, PrevFrame };
    // After a jump the timeline plays on or stands as it did, or as the jump says.
    enum class Then : uint8_t { Keep, Play, Stop };
    Kind kind = Kind::Stop;
    Then then = Then::Keep;
    uint32_t frame = 0;
    std::string label;
};

struct SwfFrame {
    std::vector<SwfAction> actions;
    std::vector<SwfTimelineOp> script;  // sprites: what the frame's actions do, in order
    uint32_t endPosition = 0;  // main timeline: the index of its ShowFrame tag
};
using SwfTimeline = std::vector<SwfFrame>;

struct SwfFrameLabel {
    std::string name;
    uint32_t frame = 0;
};

struct SwfSprite {
    SwfTimeline frames;
    std::vector<SwfFrameLabel> labels;
};

// A definition: a shape, a bitmap, a sprite (or a button, drawn as one), a
// morph shape, a font, static or edit text, a video stream, or one that
// draws nothing (damaged, or of a kind not drawn).
struct SwfCharacter {
    std::variant<std::monostate, SwfShape, SwfBitmapDef, SwfSprite, SwfMorphShape, SwfFont, SwfText, SwfEditText,
                 SwfVideoStream>
        def;
    // DefineScalingGrid: the rectangle inside which the character stretches.
    std::optional<SwfRect> scalingGrid;
};

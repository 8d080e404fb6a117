// The display list: what stands on the stage after some frames were played,
// by depth. A placed sprite carries a display list of its own, the frame it
// has reached and whether it plays on. Copies are deep, so a copy kept as a
// snapshot never changes with the list it was taken from.
#pragma once

#include "plugins/swf/SwfRecords.h"
#include "plugins/swf/SwfTimeline.h"

#include <cstdint>
#include <map>
#include <memory>

struct SwfSpriteInstance;

struct SwfDisplayObject {
    const SwfCharacter* character = nullptr;  // null: placed, draws nothing
    const SwfPlace* placedBy = nullptr;       // the tag that placed the character, in the movie's data
    SwfMatrix matrix;
    SwfCxform cxform;
    uint16_t clipDepth = 0;  // not 0: masks the depths above it up to this one
    uint16_t ratio = 0;
    SwfBlendMode blendMode = SwfBlendMode::Normal;
    bool visible = true;
    bool hasOpaqueBackground = false;
    SwfRgba opaqueBackground;
    const SwfFilterList* filters = nullptr;  // the placement's, in the movie's data; null: none
    std::unique_ptr<SwfSpriteInstance> sprite;

    SwfDisplayObject() = default;
    SwfDisplayObject(const SwfDisplayObject& other);
    SwfDisplayObject& operator=(const SwfDisplayObject& other);
    SwfDisplayObject(SwfDisplayObject&&) noexcept = default;
    SwfDisplayObject& operator=(SwfDisplayObject&&) noexcept = default;
    ~SwfDisplayObject();
};

using SwfDisplayList = std::map<uint16_t, SwfDisplayObject>;

struct SwfSpriteInstance {
    const SwfSprite* sprite = nullptr;
    uint32_t frame = 0;
    bool playing = true;  // false once its actions stopped it
    SwfDisplayList list;
};

// The stage after main frame `frame` (-1: before the first).
struct SwfPlayState {
    int32_t frame = -1;
    SwfRgba background{255, 255, 255, 255};
    SwfDisplayList list;
    uint32_t objects = 0;  // display objects in the list, sprites' included
};

// The display objects `object` stands for: itself and all inside it.
uint32_t CountObjects(const SwfDisplayObject& object);

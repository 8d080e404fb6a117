/*
 * Copies display objects together with the sprite trees they own, and counts such trees by
 * recursion.
 */
#include "plugins/swf/SwfDisplayList.h"

SwfDisplayObject::SwfDisplayObject(const SwfDisplayObject& other)
    : character(other.character),
      placedBy(other.placedBy),
      matrix(other.matrix),
      cxform(other.cxform),
      clipDepth(other.clipDepth),
      ratio(other.ratio),
      blendMode(other.blendMode),
      visible(other.visible),
      hasOpaqueBackground(other.hasOpaqueBackground),
      opaqueBackground(other.opaqueBackground),
      filters(other.filters),
      sprite(other.sprite ? std::make_unique<SwfSpriteInstance>(*other.sprite) : nullptr)
{
}

SwfDisplayObject& SwfDisplayObject::operator=(const SwfDisplayObject& other)
{
    if (this != &other) {
        // The copy is finished before the old sprite is released, so `other` may even lie inside
        // this object's own list.
        SwfDisplayObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Defined here because SwfSpriteInstance is still incomplete where the class declares it.
SwfDisplayObject::~SwfDisplayObject() = default;

uint32_t CountObjects(const SwfDisplayObject& object)
{
    uint32_t count = 1;
    if (object.sprite) {
        for (const auto& [depth, child] : object.sprite->list)
            count += CountObjects(child);
    }
    return count;
}

#include "plugins/swf/SwfPlayer.h"

void CSwfPlayer::PlayNextFrame(SwfPlayState& state)
{
    const int32_t next = state.frame + 1;
    const SwfFrame& frame = m_movie.frames[static_cast<std::size_t>(next)];
    m_changes = 0;
    m_position = frame.endPosition;
    if (next > 0)
        Advance(state.list, 0, state);
    ApplyFrame(state.list, frame, true, 0, state);
    state.frame = next;
}

void CSwfPlayer::ApplyFrame(SwfDisplayList& list, const SwfFrame& frame, bool main, int nesting,
                            SwfPlayState& state)
{
    for (const SwfAction& action : frame.actions) {
        if (m_changes >= kMaxChangesPerFrame)
            return;
        ++m_changes;
        switch (action.kind) {
        case SwfAction::Kind::Place:
            Place(list, action.place, main ? action.position : m_position, nesting, state);
            break;
        case SwfAction::Kind::Remove:
            Remove(list, action.depth, state);
            break;
        case SwfAction::Kind::Background:
            if (main)
                state.background = action.colour;
            break;
        }
    }
}

void CSwfPlayer::Remove(SwfDisplayList& list, uint16_t depth, SwfPlayState& state)
{
    const auto it = list.find(depth);
    if (it == list.end())
        return;
    state.objects -= CountObjects(it->second);
    list.erase(it);
}

void CSwfPlayer::Place(SwfDisplayList& list, const SwfPlace& place, uint32_t position, int nesting,
                       SwfPlayState& state)
{
    auto it = list.find(place.depth);
    SwfDisplayObject* object = nullptr;
    if (place.move) {
        if (it == list.end()) {
            if (!place.hasCharacter)
                return;  // nothing there to move
        } else {
            object = &it->second;
            if (place.hasCharacter) {
                // Replacement: the new character keeps the old one's place.
                state.objects -= CountObjects(*object) - 1;
                object->sprite.reset();
            }
        }
    } else {
        if (!place.hasCharacter)
            return;
        if (it != list.end())
            Remove(list, place.depth, state);
    }
    if (object == nullptr) {
        if (state.objects >= kMaxDisplayObjects)
            return;
        object = &list[place.depth];
        ++state.objects;
    }
    if (place.hasCharacter)
        object->character = m_movie.dictionary.Find(place.characterId, position);
    if (place.hasMatrix)
        object->matrix = place.matrix;
    if (place.hasCxform)
        object->cxform = place.cxform;
    if (place.hasClipDepth)
        object->clipDepth = place.clipDepth;
    if (place.hasRatio)
        object->ratio = place.ratio;
    if (place.hasFilters)
        object->filters = place.filters.empty() ? nullptr : &place.filters;
    if (place.hasBlendMode)
        object->blendMode = place.blendMode;
    if (place.hasVisible)
        object->visible = place.visible;
    if (place.hasOpaqueBackground) {
        object->hasOpaqueBackground = true;
        object->opaqueBackground = place.opaqueBackground;
    }
    if (place.hasCharacter)
        StartSprite(*object, nesting, state);
}

void CSwfPlayer::StartSprite(SwfDisplayObject& object, int nesting, SwfPlayState& state)
{
    if (object.character == nullptr || nesting + 1 >= kMaxSpriteNesting)
        return;
    const auto* sprite = std::get_if<SwfSprite>(&object.character->def);
    if (sprite == nullptr)
        return;
    object.sprite = std::make_unique<SwfSpriteInstance>();
    object.sprite->sprite = sprite;
    if (!sprite->frames.empty())
        ApplyFrame(object.sprite->list, sprite->frames.front(), false, nesting + 1, state);
}

void CSwfPlayer::Advance(SwfDisplayList& list, int nesting, SwfPlayState& state)
{
    for (auto& [depth, object] : list) {
        if (!object.sprite)
            continue;
        SwfSpriteInstance& instance = *object.sprite;
        const SwfTimeline& frames = instance.sprite->frames;
        if (frames.size() <= 1) {
            Advance(instance.list, nesting + 1, state);  // a still sprite's children still play
            continue;
        }
        const uint32_t next = instance.frame + 1;
        if (next >= frames.size()) {
            // Looping starts the sprite afresh from its first frame.
            for (const auto& [childDepth, child] : instance.list)
                state.objects -= CountObjects(child);
            instance.list.clear();
            instance.frame = 0;
            ApplyFrame(instance.list, frames.front(), false, nesting + 1, state);
        } else {
            Advance(instance.list, nesting + 1, state);
            instance.frame = next;
            ApplyFrame(instance.list, frames[next], false, nesting + 1, state);
        }
    }
}

/*
 * Steps the sprites that already stand in the display list, then applies the next main frame's
 * placements and removals. Advance walks the nested lists, moving playing sprites with GotoFrame
 * and then RunScript; Place starts new sprites through StartSprite, which applies their first
 * frame and runs its script. m_changes is one budget for display changes, replayed frames and
 * script ops, set back to zero for each main frame. state.objects has to follow each insertion and
 * removal, nested ones too, or the cap on standing objects drifts. Main frames must be played in
 * order, as each builds on the list the last one left.
 */
#include "plugins/swf/SwfPlayer.h"

#include <algorithm>
#include <cctype>

namespace {

// Frame labels are found without regard to the case of ASCII letters.
bool SameLabel(const std::string& a, const std::string& b)
{
    // The four-iterator form makes labels of different lengths unequal. The casts keep bytes above
    // 127 from reaching tolower as negative values, which is undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

void CSwfPlayer::PlayNextFrame(SwfPlayState& state)
{
    const int32_t next = state.frame + 1;
    const SwfFrame& frame = m_movie.frames[static_cast<std::size_t>(next)];
    m_changes = 0;
    // Set before Advance, since sprites that move on may place children, and those look up their
    // characters at this position instead of their own action's.
    m_position = frame.endPosition;
    // Standing sprites move on before the frame's changes apply, so a sprite placed by this frame
    // shows its first frame now and advances with the next main frame.
    if (next > 0)
        Advance(state.list, 0, state);
    ApplyFrame(state.list, frame, true, 0, state);
    state.frame = next;
}

void CSwfPlayer::ApplyFrame(SwfDisplayList& list, const SwfFrame& frame, bool main, int nesting,
                            SwfPlayState& state, SwfDisplayList* kept)
{
    for (const SwfAction& action : frame.actions) {
        // Once the budget is spent, the rest of the frame's changes are dropped, not put off to a
        // later frame.
        if (m_changes >= kMaxChangesPerFrame)
            return;
        ++m_changes;
        switch (action.kind) {
        case SwfAction::Kind::Place:
            Place(list, action.place, main ? action.position : m_position, nesting, state, kept);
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
    // Counted before the erase, while the sprite's children are still there to count.
    state.objects -= CountObjects(it->second);
    list.erase(it);
}

// A move without a character edits the object at that depth; a move with one swaps the character
// and keeps the fields the tag leaves out; a plain placement starts the depth afresh. A move with
// a character onto an empty depth places a new object.
void CSwfPlayer::Place(SwfDisplayList& list, const SwfPlace& place, uint32_t position, int nesting,
                       SwfPlayState& state, SwfDisplayList* kept)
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
                // Reset only after the count above, or the children would stay in state.objects.
                // An object counting 5 with its children takes off 4, as it stands on itself.
                object->sprite.reset();
            }
        }
    } else {
        if (!place.hasCharacter)
            return;
        // Removing instead of overwriting keeps the old matrix, filters and sprite out of the new
        // object. `it` is dead afterwards, so the insertion below goes by depth again.
        if (it != list.end())
            Remove(list, place.depth, state);
    }
    if (object == nullptr) {
        if (state.objects >= kMaxDisplayObjects)
            return;
        object = &list[place.depth];
        ++state.objects;
    }
    if (place.hasCharacter) {
        // If the lookup gives null, the object still stands and holds its depth, and StartSprite
        // leaves it without a sprite.
        object->character = m_movie.dictionary.Find(place.characterId, position);
        // The tag's address serves as its identity when a sprite goes back, so the movie's frames
        // must not move in memory while it plays.
        object->placedBy = &place;
    }
    if (place.hasMatrix)
        object->matrix = place.matrix;
    if (place.hasCxform)
        object->cxform = place.cxform;
    if (place.hasClipDepth)
        object->clipDepth = place.clipDepth;
    if (place.hasRatio)
        object->ratio = place.ratio;
    // An empty list takes earlier filters off. Otherwise the object points into the tag, so the
    // movie must outlive the play state.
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
    if (!place.hasCharacter)
        return;
    // A sprite placed by the same tag before its parent went back stays as
    // it was, playing on, instead of starting anew.
    if (kept != nullptr && !place.move) {
        const auto old = kept->find(place.depth);
        if (old != kept->end() && old->second.placedBy == &place && old->second.character == object->character &&
            old->second.sprite) {
            object->sprite = std::move(old->second.sprite);
            // The object itself is already counted, so only the children it takes over are added;
            // GotoFrame took the whole old list off the count.
            state.objects += CountObjects(*object) - 1;
            kept->erase(old);
            return;
        }
    }
    StartSprite(*object, nesting, state);
}

// Placing the first frame may start further sprites through Place, so this recurses until the
// nesting cap. With a cap of 16, objects at nesting 0 to 14 get a sprite and deeper ones do not.
void CSwfPlayer::StartSprite(SwfDisplayObject& object, int nesting, SwfPlayState& state)
{
    if (object.character == nullptr || nesting + 1 >= kMaxSpriteNesting)
        return;
    const auto* sprite = std::get_if<SwfSprite>(&object.character->def);
    if (sprite == nullptr)
        return;
    object.sprite = std::make_unique<SwfSpriteInstance>();
    object.sprite->sprite = sprite;
    // front() here and the size() - 1 in RunScript both need at least one frame.
    if (sprite->frames.empty())
        return;
    ApplyFrame(object.sprite->list, sprite->frames.front(), false, nesting + 1, state);
    RunScript(*object.sprite, nesting, state);
}

// A frame holds only changes, so a target is reached by applying the frames on the way. From 2 to
// 5, frames 3, 4 and 5 apply; from 5 to 2, the list is emptied and 0, 1 and 2 apply. `target` must
// be a valid frame index.
void CSwfPlayer::GotoFrame(SwfSpriteInstance& instance, uint32_t target, int nesting, SwfPlayState& state)
{
    const SwfTimeline& frames = instance.sprite->frames;
    if (target < instance.frame) {
        // Back: the list is built again from the first frame, keeping the
        // sprites that stand where the same tag placed them.
        SwfDisplayList kept = std::move(instance.list);
        instance.list.clear();
        // The whole old list leaves the count at once; what is placed again or taken over from
        // `kept` is counted anew by Place.
        for (const auto& [depth, child] : kept)
            state.objects -= CountObjects(child);
        for (uint32_t f = 0; f <= target && m_changes < kMaxChangesPerFrame; ++f) {
            ++m_changes;
            ApplyFrame(instance.list, frames[f], false, nesting + 1, state, &kept);
        }
    } else {
        // On: the changes of the frames between apply; their actions do not run.
        for (uint32_t f = instance.frame + 1; f <= target && m_changes < kMaxChangesPerFrame; ++f) {
            ++m_changes;
            ApplyFrame(instance.list, frames[f], false, nesting + 1, state);
        }
    }
    instance.frame = target;
}

void CSwfPlayer::RunScript(SwfSpriteInstance& instance, int nesting, SwfPlayState& state)
{
    const SwfSprite& sprite = *instance.sprite;
    const uint32_t last = static_cast<uint32_t>(sprite.frames.size() - 1);
    int jumps = kMaxJumpsPerFrame;
    for (;;) {
        // The frame's ops run to their end; a jump among them moves the
        // timeline at once, and the frame it lands on runs its own after.
        const uint32_t entered = instance.frame;
        // Targets past the end land on the last frame, and a jump to the current frame costs
        // nothing. `jumps` runs over the whole call, so two frames that jump to each other stop
        // after 16 jumps together.
        auto jump = [&](uint32_t target) {
            target = std::min(target, last);
            if (target == instance.frame || jumps == 0)
                return;
            --jumps;
            GotoFrame(instance, target, nesting, state);
        };
        for (const SwfTimelineOp& op : sprite.frames[entered].script) {
            if (m_changes >= kMaxChangesPerFrame)
                return;
            ++m_changes;
            switch (op.kind) {
            case SwfTimelineOp::Kind::Stop:
                instance.playing = false;
                continue;
            case SwfTimelineOp::Kind::Play:
                instance.playing = true;
                continue;
            case SwfTimelineOp::Kind::NextFrame:
                instance.playing = false;
                // Counted from instance.frame, not from `entered`: two such ops in one script
                // entered at frame 3 lead to frame 5.
                jump(instance.frame < last ? instance.frame + 1 : last);
                continue;
            case SwfTimelineOp::Kind::PrevFrame:
                instance.playing = false;
                jump(instance.frame > 0 ? instance.frame - 1 : 0);
                continue;
            case SwfTimelineOp::Kind::GotoFrame:
                jump(op.frame);
                break;
            case SwfTimelineOp::Kind::GotoLabel: {
                const auto label = std::find_if(sprite.labels.begin(), sprite.labels.end(),
                                                [&](const SwfFrameLabel& l) { return SameLabel(l.name, op.label); });
                if (label == sprite.labels.end())
                    continue;  // no such label: no jump
                jump(label->frame);
                break;
            }
            }
            // Reached by the two goto kinds alone, as the others continue above. It applies even
            // when the jump was refused or led to the current frame.
            if (op.then != SwfTimelineOp::Then::Keep)
                instance.playing = op.then == SwfTimelineOp::Then::Play;
        }
        // Compares where the ops ended with where they began, so a script that jumps away and back
        // again ends here too.
        if (instance.frame == entered)
            return;
    }
}

void CSwfPlayer::Advance(SwfDisplayList& list, int nesting, SwfPlayState& state)
{
    // GotoFrame and RunScript change only the sprite's own inner list, so this walk over `list`
    // stays valid.
    for (auto& [depth, object] : list) {
        if (!object.sprite)
            continue;
        SwfSpriteInstance& instance = *object.sprite;
        const SwfTimeline& frames = instance.sprite->frames;
        // The children play on first, whether or not this sprite does.
        Advance(instance.list, nesting + 1, state);
        // A sprite of one frame is not entered again, so its script runs once, from StartSprite.
        if (!instance.playing || frames.size() <= 1)
            continue;
        // Past the last frame the sprite loops, as a jump back to its first.
        const uint32_t next = instance.frame + 1 < frames.size() ? instance.frame + 1 : 0;
        GotoFrame(instance, next, nesting, state);
        RunScript(instance, nesting, state);
    }
}

// Plays a movie's timeline into a display list, one main frame at a time:
// each placed sprite that plays advances one frame per main frame, looping,
// and runs the actions of the frame it enters (stop, play and jumps within
// its own timeline); then the main frame's changes apply. The main
// timeline's own actions are not run: it stands where the host puts it.
// Caps on nesting, on the objects that may stand at once, on the changes
// one frame may apply and on the jumps a sprite may make in one frame keep
// a hostile file from growing or looping without end.
#pragma once

#include "plugins/swf/SwfDisplayList.h"
#include "plugins/swf/SwfLoad.h"

#include <cstdint>

// Sprites inside sprites beyond this depth stand still and hold nothing.
inline constexpr int kMaxSpriteNesting = 16;
// Display objects that may stand at once, sprites' included.
inline constexpr uint32_t kMaxDisplayObjects = 20000;
// Display-list changes, frames replayed and actions run per main frame,
// sprites' included.
inline constexpr uint32_t kMaxChangesPerFrame = 1000000;
// Jumps one sprite may make in one main frame; later ones are not made.
inline constexpr int kMaxJumpsPerFrame = 16;

class CSwfPlayer {
public:
    explicit CSwfPlayer(const SwfMovieData& movie) : m_movie(movie) {}

    // Plays main frame state.frame + 1 (which must exist) into `state`.
    void PlayNextFrame(SwfPlayState& state);

private:
    // The frame's changes to `list`, whose objects stand at `nesting`.
    // `kept`: the list as it was before a sprite went back, whose sprites
    // placed by the same tag are kept as they were instead of started anew.
    void ApplyFrame(SwfDisplayList& list, const SwfFrame& frame, bool main, int nesting, SwfPlayState& state,
                    SwfDisplayList* kept = nullptr);
    void Place(SwfDisplayList& list, const SwfPlace& place, uint32_t position, int nesting, SwfPlayState& state,
               SwfDisplayList* kept);
    void Remove(SwfDisplayList& list, uint16_t depth, SwfPlayState& state);
    void StartSprite(SwfDisplayObject& object, int nesting, SwfPlayState& state);
    void Advance(SwfDisplayList& list, int nesting, SwfPlayState& state);
    // Moves the sprite (standing at `nesting`) to `target`: on through the
    // frames between, or back from its first frame.
    void GotoFrame(SwfSpriteInstance& instance, uint32_t target, int nesting, SwfPlayState& state);
    // Runs the actions of the frame the sprite has entered, then those of
    // each frame they jump to, as long as its jumps last.
    void RunScript(SwfSpriteInstance& instance, int nesting, SwfPlayState& state);

    const SwfMovieData& m_movie;
    uint32_t m_position = 0;  // where sprites find their characters
    uint32_t m_changes = 0;
};

// Plays a movie's timeline into a display list, one main frame at a time:
// each placed sprite advances one frame per main frame, looping, and then
// the main frame's changes apply. Caps on nesting, on the objects that may
// stand at once and on the changes one frame may apply keep a hostile file
// from growing without end.
#pragma once

#include "plugins/swf/SwfDisplayList.h"
#include "plugins/swf/SwfLoad.h"

#include <cstdint>

// Sprites inside sprites beyond this depth stand still and hold nothing.
inline constexpr int kMaxSpriteNesting = 16;
// Display objects that may stand at once, sprites' included.
inline constexpr uint32_t kMaxDisplayObjects = 20000;
// Display-list changes applied per main frame, sprites' included.
inline constexpr uint32_t kMaxChangesPerFrame = 1000000;

class CSwfPlayer {
public:
    explicit CSwfPlayer(const SwfMovieData& movie) : m_movie(movie) {}

    // Plays main frame state.frame + 1 (which must exist) into `state`.
    void PlayNextFrame(SwfPlayState& state);

private:
    void ApplyFrame(SwfDisplayList& list, const SwfFrame& frame, bool main, int nesting, SwfPlayState& state);
    void Place(SwfDisplayList& list, const SwfPlace& place, uint32_t position, int nesting, SwfPlayState& state);
    void Remove(SwfDisplayList& list, uint16_t depth, SwfPlayState& state);
    void StartSprite(SwfDisplayObject& object, int nesting, SwfPlayState& state);
    void Advance(SwfDisplayList& list, int nesting, SwfPlayState& state);

    const SwfMovieData& m_movie;
    uint32_t m_position = 0;  // where sprites find their characters
    uint32_t m_changes = 0;
};

// The renderer of SWF movies the render thread drives: it loads a movie,
// counts its frames, moves to a frame by replaying the timeline (on from the
// current frame, or from the nearest snapshot when going back) and draws
// that frame into a cairo surface. Used by one render thread only.
#pragma once

#include "plugins/swf/SwfBitmapCache.h"
#include "plugins/swf/SwfDisplayList.h"
#include "plugins/swf/SwfLoad.h"
#include "plugins/swf/SwfVideoCache.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSwfPlayer;

class CSwfMovie {
public:
    CSwfMovie();
    ~CSwfMovie();
    CSwfMovie(const CSwfMovie&) = delete;
    CSwfMovie& operator=(const CSwfMovie&) = delete;

    // The calls the render thread makes. The movie never plays by itself,
    // so stopping always succeeds; it has no menu to show or hide.
    bool Stop() { return true; }
    bool StopPlay() { return true; }
    bool Menu(bool /*show*/) { return true; }
    // Loads the movie of the regular file at `path`; false when it cannot be
    // read or is no SWF.
    bool Movie(const std::string& path);
    // The same from the file's bytes.
    bool LoadBytes(std::vector<uint8_t> file);
    // The main timeline's ShowFrame tags; false before a movie is loaded.
    bool TotalFrames(int32_t& frames) const;
    // Moves to frame `frame` (from 0); a frame past the last, or negative,
    // means the last. False before a movie is loaded.
    bool GotoFrame(int32_t frame);
    int32_t CurrentFrame() const { return m_state.frame; }

    // Draws the current frame into `target` (an image surface) with the
    // stage's top left at its top left, one pixel per 20 twips. False when
    // no movie is loaded or the target cannot be drawn on; a step cairo
    // refuses draws nothing and the rest of the frame is drawn.
    bool Draw(cairo_surface_t* target);
    // The drawing steps cairo refused in the last Draw.
    int LastCairoErrors() const { return m_lastCairoErrors; }

    const SwfMovieData* Data() const { return m_data.get(); }

private:
    void TakeSnapshot();

    std::unique_ptr<SwfMovieData> m_data;
    std::unique_ptr<CSwfPlayer> m_player;
    SwfPlayState m_state;
    std::map<int32_t, SwfPlayState> m_snapshots;  // by frame
    std::size_t m_snapshotObjects = 0;
    CSwfBitmapCache m_bitmaps;
    CSwfVideoCache m_videos;
    int m_lastCairoErrors = 0;
};

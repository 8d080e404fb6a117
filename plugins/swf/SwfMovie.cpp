#include "plugins/swf/SwfMovie.h"

#include "plugins/swf/CairoHandles.h"
#include "plugins/swf/SwfFileRead.h"
#include "plugins/swf/SwfPainter.h"
#include "plugins/swf/SwfPlayer.h"

#include <limits>

namespace {

// A snapshot of the display list every this many frames bounds the replay
// needed to go back; all snapshots together hold at most so many objects.
constexpr int32_t kSnapshotEvery = 64;
constexpr std::size_t kMaxSnapshotObjects = std::size_t{1} << 18;

// What the object layers of one frame may take together, and what its
// filters may cost (pixels touched, every pass counted): a floor, and so
// much more for each pixel of the frame. A frame asking more draws its last
// layered objects not at all and its last filters undone, so that a hostile
// movie cannot hang the renderer.
constexpr int64_t kObjectLayerPixelsPerFrame = int64_t{4} << 20;
constexpr int64_t kObjectLayerPixelsPerPixel = 64;
constexpr int64_t kFilterWorkPerFrame = int64_t{4} << 20;
constexpr int64_t kFilterWorkPerPixel = 128;

// The file bytes read: a body at its cap and the header before it.
constexpr std::size_t kMaxFileBytes = kMaxSwfBodyBytes + 8;

}  // namespace

CSwfMovie::CSwfMovie() = default;
CSwfMovie::~CSwfMovie() = default;

bool CSwfMovie::Movie(const std::string& path)
{
    std::vector<uint8_t> file;
    if (!ReadFileStart(path, kMaxFileBytes, file))
        return false;
    return LoadBytes(std::move(file));
}

bool CSwfMovie::LoadBytes(std::vector<uint8_t> file)
{
    m_player.reset();
    m_videos = CSwfVideoCache{};  // its decoders point into the old movie
    m_data.reset();
    m_state = SwfPlayState{};
    m_snapshots.clear();
    m_snapshotObjects = 0;
    auto data = std::make_unique<SwfMovieData>();
    if (!LoadSwfMovie(std::move(file), *data))
        return false;
    m_data = std::move(data);
    m_player = std::make_unique<CSwfPlayer>(*m_data);
    return true;
}

bool CSwfMovie::TotalFrames(int32_t& frames) const
{
    if (!m_data)
        return false;
    frames = static_cast<int32_t>(m_data->frames.size());
    return true;
}

void CSwfMovie::TakeSnapshot()
{
    if (m_state.frame % kSnapshotEvery != 0 || m_snapshots.count(m_state.frame) != 0)
        return;
    if (m_snapshotObjects + m_state.objects > kMaxSnapshotObjects)
        return;
    m_snapshotObjects += m_state.objects;
    m_snapshots.emplace(m_state.frame, m_state);
}

bool CSwfMovie::GotoFrame(int32_t frame)
{
    if (!m_data)
        return false;
    const int32_t total = static_cast<int32_t>(m_data->frames.size());
    if (total == 0)
        return true;
    const int32_t target = frame < 0 || frame >= total ? total - 1 : frame;
    if (target < m_state.frame) {
        // Back to the nearest snapshot at or before the frame, or the start.
        auto it = m_snapshots.upper_bound(target);
        if (it == m_snapshots.begin()) {
            m_state = SwfPlayState{};
        } else {
            m_state = std::prev(it)->second;
        }
    }
    while (m_state.frame < target) {
        m_player->PlayNextFrame(m_state);
        TakeSnapshot();
    }
    return true;
}

bool CSwfMovie::Draw(cairo_surface_t* target)
{
    if (!m_data || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
        return false;
    {
        CairoContext cr(cairo_create(target));
        const SwfRgba bg = m_state.background;
        cairo_set_source_rgb(cr.get(), bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
        cairo_paint(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return false;
    }
    const SwfRect& stage = m_data->stage;
    const SwfMatrix root{1.0 / 20, 0, 0, 1.0 / 20, -stage.xmin / 20.0, -stage.ymin / 20.0};
    const uint32_t position = m_state.frame >= 0
                                  ? m_data->frames[static_cast<std::size_t>(m_state.frame)].endPosition
                                  : std::numeric_limits<uint32_t>::max();
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    SwfPaintContext context{m_data->dictionary, position, m_bitmaps, m_videos, width, height};
    const int64_t pixels = int64_t{width} * height;
    context.objectLayerPixels = kObjectLayerPixelsPerFrame + kObjectLayerPixelsPerPixel * pixels;
    context.filterWork = kFilterWorkPerFrame + kFilterWorkPerPixel * pixels;
    {
        CSwfPainter painter(target, SwfPixelRect{0, 0, context.width, context.height}, context);
        painter.PaintList(m_state.list, root, SwfCxform{}, 0);
    }
    m_bitmaps.EndFrame();
    m_videos.EndFrame();
    m_lastCairoErrors = context.cairoErrors;
    cairo_surface_flush(target);
    return true;
}

// The worker's two thumbnail jobs: the check walks the library and queues a job
// for every movie whose sheet is missing; the rendering job makes the sheet of
// the first queued job and posts it back to the view that asked. Both run on
// the worker thread, from their slots.
#pragma once

#include <functional>

class CQuazelDoc;

// The movies the check reads at a time under the database lock.
inline constexpr int kThumbnailCheckPageSize = 100;

// Serves the thumbnail-check request once; true when it finished a walk. The walk
// reads `pageSize` movies at a time in movie_id order, each page after the last
// id of the one before, so a movie deleted meanwhile never makes it skip or repeat
// another. `afterPage` runs after each page, outside every lock.
bool CheckThumbnails(CQuazelDoc& doc, int pageSize = kThumbnailCheckPageSize,
                     const std::function<void()>& afterPage = {});
// Renders the first queued thumbnail job; true when it took one. A sheet that
// exists already is kept unless the job asks to recreate it.
bool RenderThumbnailJob(CQuazelDoc& doc);

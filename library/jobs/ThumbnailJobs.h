// The worker's two thumbnail jobs: the check walks the library and queues a job
// for every movie whose sheet is missing; the rendering job makes the sheet of
// the first queued job and posts it back to the view that asked. Both run on
// the worker thread, from their slots.
#pragma once

class CQuazelDoc;

// Serves the thumbnail-check request once; true when it finished a walk.
bool CheckThumbnails(CQuazelDoc& doc);
// Renders the first queued thumbnail job; true when it took one. A sheet that
// exists already is kept unless the job asks to recreate it.
bool RenderThumbnailJob(CQuazelDoc& doc);

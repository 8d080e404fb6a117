// The thumbnail commands of the script interface: makeThum shows a movie's
// sheet in an image of the page or has the worker make it, getTimecode tells
// the frame times stored in the sheet an image shows, thumSetting changes the
// skin's sheet geometry. Also the worker's notice of a finished sheet.
#include "skinhost/mainview/MainView.h"

#include "library/document/QuazelDoc.h"
#include "library/jobs/ThumbJob.h"
#include "library/search/FileUrl.h"
#include "library/search/SheetCell.h"
#include "library/search/ThumbnailPath.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"
#include "shared/ThumbImage.h"
#include "skinhost/bridge/ResultNotation.h"

#include <sys/stat.h>

#include <mutex>

// Returns whether the command belongs to this group, not whether it succeeded: makeThum for an
// unknown movie still gives true.
bool CMainView::RunThumbCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply)
{
    switch (command) {
    case ScriptCommand::MakeThum:
        MakeThum(*this, args.Text("elem"), args.Int("mv"), args.Int("w"), args.Int("h"), args.Int("c"),
                 args.Int("r"), args.Flag("random"), args.Flag("exist"), reply);
        return true;
    case ScriptCommand::GetTimecode: {
        const std::string& img = args.Text("img");
        // Without an element name the focused movie's image is meant: focus 12 gives "img12".
        GetTimecode(img.empty() ? "img" + std::to_string(m_focusId) : img, args.Int("x"), args.Int("y"), reply);
        return true;
    }
    case ScriptCommand::ThumSetting:
        {
            // The worker copies the geometry under the queue lock.
            std::lock_guard lock(m_doc.m_queueLock);
            // The four values change under one lock, so the worker cannot copy a new width with an
            // old column count. The block releases the lock before the requests below.
            m_doc.m_thumbWidth = args.Int("w");
            m_doc.m_thumbHeight = args.Int("h");
            m_doc.m_thumbColumns = args.Int("c");
            m_doc.m_thumbRows = args.Int("r");
        }
        if (m_doc.CanQueueThumbnails())
            m_doc.RequestThumbnails(false);
        RequestResearch(true);
        return true;
    default:
        return false;
    }
}

// The reply tells whether the sheet file existed at the time of the call, "1" or "0". With exist
// set, a sheet that is found is shown at once; otherwise the job is queued, even when the reply is
// "1". For an unknown movie the reply is left untouched.
void CMainView::MakeThum(CHtmlViewEx& view, const std::string& elementId, int movieId, int width, int height,
                         int columns, int rows, bool random, bool exist, ScriptReply& reply)
{
    MovieInfo info;
    if (!m_doc.GetMovieInfo(info, movieId))
        return;
    const std::string sheet = MakeThumbnailPath(m_doc, info.m_path.name, info.m_strHash, width, height, columns,
                                                rows);
    struct stat st {};
    const bool found = ::stat(sheet.c_str(), &st) == 0;
    reply.Result() = found ? "1" : "0";
    if (exist && found) {
        view.SetSrcById(elementId.empty() ? "img" + std::to_string(movieId) : elementId, PathToFileUrl(sheet));
        return;
    }
    // An empty element name is queued as it is; OnThumbDone puts in the "img" name when the sheet
    // is finished.
    m_doc.QueueThumbnail(info.m_path.GetFullPath(), movieId, random, width, height, columns, rows, elementId, &view);
}

void CMainView::GetTimecode(const std::string& elementId, int x, int y, ScriptReply& reply)
{
    // The image's address has to be read from the page first, so the result is set in the
    // continuation, which holds its own copies of x and y.
    reply.Continue(ScriptReply::Read::Src, elementId, [x, y](const std::string& src, ScriptReply& next) {
        next.Result() = ReadTimecodes(src, x, y);
    });
}

// Gives one bare number when x and y hit a cell, otherwise the list of all cells. An address that
// is no file path, or a sheet that does not load, gives "[]".
std::string CMainView::ReadTimecodes(const std::string& src, int x, int y)
{
    const std::string path = FileUrlToPath(src);
    if (path.empty())
        return "[]";
    // A negative value means that no single cell was asked for or found, and leads to the whole
    // list.
    std::int64_t cell = -1;
    if (x >= 0 && y >= 0) {
        if (const std::optional<SheetGrid> grid = ReadSheetGrid(path))
            cell = FindSheetCell(*grid, x, y);
    }
    CThumImage image;
    if (!image.Load(path, false))
        return "[]";
    if (cell >= 0) {
        // The index is compared with the cell count before it is narrowed to int. A cell beyond
        // the count, or one without a value, gives an empty string instead of the list.
        const CThumImage::Cell* value = cell < image.GetCellCount() ? image.GetCellValue(static_cast<int>(cell))
                                                                     : nullptr;
        return value != nullptr ? std::to_string(value->value) : std::string();
    }
    std::vector<std::string> values;
    for (int i = 0; i < image.GetCellCount(); ++i)
        values.push_back(std::to_string(image.GetCellValue(i)->value));
    return MakeResultList(values);
}

bool CMainView::event(QEvent* event)
{
    // The cast below is valid only after this type check.
    if (event->type() == PostedMessage::Type()) {
        auto* posted = static_cast<PostedMessage*>(event);
        if (posted->Message() == WM_QZ_THUMB_DONE) {
            // The payload's ownership passes to OnThumbDone, so the job is freed there on each
            // early return too.
            OnThumbDone(posted->TakePayload<ThumbJob>());
            return true;
        }
        if (posted->Message() == WM_QZ_FILE_REGISTERED) {
            OnFileRegistered(static_cast<int>(posted->WParam()));
            return true;
        }
        if (posted->Message() == WM_QZ_BOOKMARK_REGISTERED) {
            OnBookmarkRegistered();
            return true;
        }
    }
    // Posted messages with another code go on to the base class, like all other events.
    return CHtmlCmdView::event(event);
}

void CMainView::OnThumbDone(std::unique_ptr<ThumbJob> job)
{
    if (!job)
        return;
    // A sheet asked for by a page that has been left since (another library or skin).
    if (job->m_strPageKey != m_doc.GetTitle() + m_doc.m_strSkin)
        return;
    if (window()->isMinimized())
        return;
    // The same fallback as in MakeThum: a job for movie 7 without an element name updates "img7".
    const std::string elementId = job->m_strElementId.empty() ? "img" + std::to_string(job->m_movieId)
                                                                : job->m_strElementId;
    ExecScript(EventUpdateThum(elementId, PathToFileUrl(job->m_strResultPath)));
}

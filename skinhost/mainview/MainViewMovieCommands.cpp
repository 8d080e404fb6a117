// The movie commands of the "メディア(&M)" popup and the key map: play, play
// from the clicked scene, show the file's folder, remove from the library, copy,
// move and delete the files, remake the sheets, the scores, and the sheet hit
// test they share with the mouse and the manual thumbnail.
#include "skinhost/mainview/MainView.h"

#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/document/RemovalBatch.h"
#include "library/play/ThumbHit.h"
#include "library/search/FileUrl.h"
#include "library/search/SheetCell.h"
#include "platform/FileChooser.h"
#include "platform/FileManager.h"
#include "platform/PromptService.h"
#include "platform/ShellFile.h"
#include "shared/FileUtil.h"
#include "shared/ThumbImage.h"

#include <filesystem>

void CMainView::OnPlay()
{
    ExecMovie(m_focusId, 0, 0);
}

// The document's own player wins when it names a program, and then only its own parameter is
// looked at. A document program with an empty parameter gives false even if the profile has one;
// with no document program, both profile values must be filled in.
bool CMainView::HasThumbnailPlayer() const
{
    if (m_doc.m_strPlayerProgram.empty()) {
        CQuazelApp& app = theApp();
        return !app.GetProfileString("Option", "Program0", "").empty()
               && !app.GetProfileString("Option", "Param0", "").empty();
    }
    return !m_doc.m_strPlayerParam.empty();
}

void CMainView::OnPlayFromThumbnail()
{
    if (!HasThumbnailPlayer()) {
        ShowErrorMessage("%s", "「サムネイルから開く」を使用するには設定画面で再生用プレイヤーパラメータを設定する必要があります。");
        return;
    }
    // The page may answer later, so the movie is fixed now. ThumbHitTest asks for the image of the
    // same focus id in this call, so a focus change before the answer cannot pair one movie with a
    // scene of another.
    const int movieId = m_focusId;
    const std::weak_ptr<int> alive = m_alive;
    ThumbHitTest(m_lastClickX, m_lastClickY, nullptr, [this, alive, movieId](bool, const ThumbHit& hit) {
        if (alive.expired())
            return;
        // An error is reported but does not stop the play: without a cell the movie starts from 0.
        ShowHitError(hit);
        ExecMovie(movieId, 0, hit.m_index >= 0 ? hit.m_time : 0);
    });
}

void CMainView::ShowHitError(const ThumbHit& hit)
{
    // The text is passed as an argument, since it can hold a path whose percent signs must not be
    // read as a format.
    if (!hit.m_strError.empty())
        ShowErrorMessage("%s", hit.m_strError.c_str());
}

void CMainView::OnOpenFolder()
{
    if (!m_doc.GetMovieInfo(m_movieInfo, m_focusId))
        return;
    ShowFileInFolder(m_movieInfo.m_path.GetFullPath());
}

// The commands below ask nothing when they have no movie to act on.

void CMainView::OnRemoveFromLibrary()
{
    const std::vector<MovieInfo> movies = LoadMovieInfos(true);
    RemoveSelectChoice choice;
    if (movies.empty() || !DialogService::Current().RunRemoveSelect(choice))
        return;
    // Named so that it lives to the end of the function and spans all the removals; an unnamed
    // temporary would end on this line.
    const RemovalBatch batch;
    // Each removal deselects its movie and can move the focus, so the loop runs over the list read
    // beforehand and not over the live selection.
    for (const MovieInfo& info : movies)
        RemoveMovieAndItem(info.m_movieId, choice.deleteThumbs);
}

void CMainView::OnCopyOrMoveFiles(bool move)
{
    const std::vector<MovieInfo> movies = LoadMovieInfos(true);
    std::string folder;
    if (movies.empty()
        || !theApp().BrowseForFolder(folder, move ? "移動先のフォルダを選んで下さい" : "コピー先のフォルダを選んで下さい"))
        return;
    for (const MovieInfo& info : movies)
        m_doc.QueueCopyMove(info.m_movieId, folder, move);
}

void CMainView::OnDeleteFiles()
{
    const std::vector<MovieInfo> movies = LoadMovieInfos(false);
    DeleteSelectChoice choice;
    if (movies.empty() || !DialogService::Current().RunDeleteSelect(choice))
        return;
    for (const MovieInfo& info : movies) {
        const std::string path = info.m_path.GetFullPath();
        const bool deleted = choice.deleteMode == 0 ? ShellDeleteFile(path, window())
                                                                       : DeleteFileRetry(path);
        // The library entry goes only after its file is gone, so a failed delete keeps the movie
        // listed and the loop carries on with the next one.
        if (deleted)
            RemoveMovieAndItem(info.m_movieId, choice.deleteThumbs);
        else
            ShowErrorMessage("%s", "削除に失敗しました");
    }
}

void CMainView::RemakeThumbnails(bool random)
{
    const std::vector<MovieInfo> movies = LoadMovieInfos(false);
    const std::weak_ptr<int> alive = m_alive;
    for (const MovieInfo& info : movies) {
        const int movieId = info.m_movieId;
        const std::string source = info.m_path.GetFullPath();
        // Everything is captured by value because the page can answer after this function has
        // returned. The new sheet keeps the grid of the picture the page shows, when its path
        // gives one.
        auto queue = [this, alive, movieId, source, random](bool found, const std::string& src) {
            if (alive.expired())
                return;
            SheetGrid grid;
            if (found) {
                if (const std::optional<SheetGrid> named = ReadSheetGrid(FileUrlToPath(src)))
                    grid = *named;
            }
            // Zeros take the document's current geometry.
            // The sheet exists as a rule: it is made again, not skipped.
            m_doc.QueueThumbnail(source, movieId, random, grid.width, grid.height, grid.columns, grid.rows, {},
                                 nullptr, true);
        };
        // Without a bridge page there is no picture to ask for, so the job is queued at once with
        // the default grid.
        if (IsBridgePageLoaded())
            GetSrcById("img" + std::to_string(movieId), queue);
        else
            queue(false, std::string());
    }
}

// Uses no view state, as ThumbHitTest calls it from a lambda that holds no view pointer. The hit
// is filled step by step, so a false return can still carry the source, the grid or the cell.
bool CMainView::HitTestSheet(const std::string& src, int x, int y, CThumImage* sheet, ThumbHit& hit)
{
    hit = ThumbHit();
    if (src.empty())
        return false;   // an image without a picture: no cell, nothing to say
    const std::string path = FileUrlToPath(src);
    if (path.empty()) {
        hit.m_strSource = src;
        hit.m_strError = "対応外のフォーマットです：" + src.substr(0, 10);
        return false;
    }
    hit.m_strSource = path;
    const std::optional<SheetGrid> grid = ReadSheetGrid(path);
    if (!grid) {
        hit.m_strError = "サムネイルフォルダパス不正：\n" + path;
        return false;
    }
    hit.m_width = grid->width;
    hit.m_height = grid->height;
    hit.m_columns = grid->columns;
    hit.m_rows = grid->rows;
    const std::int64_t cell = FindSheetCell(*grid, x, y);
    if (cell < 0)
        return false;
    // Set before the sheet is loaded: a failure further down returns false with the index and
    // rectangle in place, next to the error text.
    hit.m_index = static_cast<int>(cell);
    // Cells count from 0, row by row. With 4 columns of 120 x 90 pixels, index 6 is column 2, row
    // 1: left 240, top 90, right 360, bottom 180, where right and bottom already belong to the
    // next cells.
    const int column = hit.m_index % grid->columns, row = hit.m_index / grid->columns;
    hit.m_left = column * grid->width;
    hit.m_top = row * grid->height;
    hit.m_right = hit.m_left + grid->width;
    hit.m_bottom = hit.m_top + grid->height;
    CThumImage local;
    // A caller's sheet keeps the loaded picture after the return; the local one serves only to
    // read the cell's value.
    CThumImage& image = sheet != nullptr ? *sheet : local;
    if (!image.Load(path, sheet != nullptr)) {
        hit.m_strError = image.GetErrorText();
        return false;
    }
    const CThumImage::Cell* value = image.GetCellValue(hit.m_index);
    if (value == nullptr) {
        hit.m_strError = "指定IDのプロパティが存在しません";
        return false;
    }
    hit.m_time = value->value;
    return true;
}

// The callback runs before this returns when no bridge page is loaded, otherwise when the page's
// answer arrives, and not at all once the view is gone. The lambda's shared pointer keeps the
// sheet alive until then.
void CMainView::ThumbHitTest(int x, int y, std::shared_ptr<CThumImage> sheet, HitCallback done)
{
    const std::weak_ptr<int> alive = m_alive;
    auto test = [alive, x, y, sheet, done](bool found, const std::string& src) {
        if (alive.expired())
            return;
        ThumbHit hit;
        if (!found) {
            done(false, hit);   // no image: no cell and nothing to say
            return;
        }
        const bool ok = HitTestSheet(src, x, y, sheet.get(), hit);
        done(ok, hit);
    };
    if (!IsBridgePageLoaded()) {
        test(false, std::string());
        return;
    }
    GetSrcById("img" + std::to_string(m_focusId), test);
}

void CMainView::OnScoreUp()
{
    AddScores(0, 1);
}

void CMainView::OnScoreDown()
{
    AddScores(0, -1);
}

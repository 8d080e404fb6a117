// The commands that replace one cell of a movie's sheet: a frame chosen in the
// preview player (or saved as a bookmark picture instead), or a picture chosen
// in the attach dialog. The cell is the one under the last mouse-down on the
// focused movie's image.
#include "skinhost/mainview/MainView.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/DialogService.h"
#include "library/document/LocalClock.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/play/ThumbHit.h"
#include "library/search/FileUrl.h"
#include "library/search/RegexMatch.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/FileWrite.h"
#include "shared/FitToCell.h"
#include "shared/StreamOut.h"
#include "shared/ThumbImage.h"
#include "skinhost/mainview/DatabaseError.h"
#include "skinhost/mainview/IViewFrame.h"
#include "skinhost/mainview/PictureScale.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The cell of the hit on the screen: the sheet's cell where the page shows it,
// at the size it shows the sheet, moved by the view's place on the screen.
ScreenRect CellOnScreen(const QWidget& view, const CHtmlViewEx::Rect& image, const ThumbHit& hit)
{
    const ShownRect cell = ToShownRect(hit.m_width * hit.m_columns, hit.m_height * hit.m_rows, image.left,
                                       image.top, image.right - image.left, image.bottom - image.top, hit.m_left,
                                       hit.m_top, hit.m_right, hit.m_bottom);
    const QPoint topLeft = view.mapToGlobal(QPoint(cell.left, cell.top));
    return ScreenRect{topLeft.x(), topLeft.y(), cell.width, cell.height};
}

// The picture goes in whole under its name (a watched folder must never see
// half of it).
bool WriteJpeg(const QzImage& picture, const std::string& path)
{
    std::string bytes;
    return picture.EncodeJpeg(90, bytes) && WriteFileAtomically(path, bytes);
}

// The frame at the player's position, from the frame rate the library holds
// for the movie: a rate or position out of all measure gives the largest
// number an int holds, never an overflow in the conversion.
int FrameAtPosition(double framesPerSecond, int positionMs)
{
    const double frame = framesPerSecond * positionMs / 1000.0;
    if (!(frame > 0))
        return 0;
    return static_cast<int>(std::min(frame, static_cast<double>(INT_MAX)));
}

}  // namespace

std::string CMainView::BookmarkFileName(const std::string& folder, const std::string& title, int frameNumber,
                                        const std::tm& now)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[(%06d)%02d-%02d-%02d].JPG", frameNumber, now.tm_hour, now.tm_min,
                  now.tm_sec);
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + title + stamp;
}

void CMainView::OnManualThumbnail()
{
    const int movieId = m_focusId;
    if (!m_doc.GetMovieInfo(m_movieInfo, movieId))
        return;
    const std::string moviePath = m_movieInfo.m_path.GetFullPath();
    std::error_code error;
    if (!std::filesystem::exists(moviePath, error)) {
        ShowErrorMessage("ファイルを開けませんでした。\n\n%s", moviePath.c_str());
        return;
    }
    const std::string title = m_movieInfo.m_path.name;
    const int x = m_lastClickX, y = m_lastClickY;
    const std::weak_ptr<int> alive = m_alive;
    GetElementRect("img" + std::to_string(movieId), [=, this](bool found, const Rect& image) {
        if (alive.expired() || !found)
            return;
        ThumbHitTest(x, y, nullptr, [=, this](bool ok, const ThumbHit& hit) {
            if (alive.expired())
                return;
            if (!ok) {
                ShowHitError(hit);
                return;
            }
            RunManualPlayer(movieId, moviePath, title, CellOnScreen(*this, image, hit), hit);
        });
    });
}

void CMainView::RunManualPlayer(int movieId, const std::string& moviePath, const std::string& title,
                                const ScreenRect& cell, const ThumbHit& hit)
{
    PlayerChoice choice;
    choice.cell = cell;
    choice.path = moviePath;
    choice.startSecond = hit.m_time;
    // An AviSynth script cannot run here: the player always gets the movie itself.
    if (m_doc.m_bUseAvs)
        g_streamOut.Output("%s", "プレビューには AviSynth スクリプトではなく動画ファイルを渡します");
    const int result = DialogService::Current().RunPlayer(choice);
    if (result == PlayerChoice::kUseFrame) {
        CThumImage sheet;
        if (!sheet.Load(hit.m_strSource, true)) {
            ShowErrorMessage("%s", "サムネイル生成失敗");
        } else {
            auto picture = std::make_unique<QzImage>(choice.frame);
            FitToCell(*picture, hit.m_width, hit.m_height);
            const int column = hit.m_index % hit.m_columns, row = hit.m_index / hit.m_columns;
            sheet.AddCell(std::move(picture), column * hit.m_width, row * hit.m_height, choice.positionMs / 1000,
                          hit.m_index);
            if (sheet.Save(hit.m_strSource, m_doc.m_thumbQuality))
                ExecScript(EventUpdateThum("img" + std::to_string(movieId), PathToFileUrl(hit.m_strSource)));
            else
                ShowErrorMessage("%s", "サムネイル生成失敗");
        }
    } else if (result == PlayerChoice::kBookmark) {
        SaveBookmarkPicture(movieId, title, choice);
    }
    update();
}

void CMainView::SaveBookmarkPicture(int movieId, const std::string& title, const PlayerChoice& choice)
{
    std::string video;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query q = app.m_db.ExecQuery("SELECT video FROM movie WHERE movie_id = "
                                                   + std::to_string(movieId));
            if (!q.Eof())
                video = q.GetStringField("video");
        } catch (const CppSQLite3Exception& e) {
            ReportDatabaseError(e);
        }
    }
    int frameNumber = choice.frameNumber;
    RegexContext regex;
    regex.SetSubject(video);
    std::string rate;
    if (RegexMatch(regex, "/([0-9\\.]*)fps/ks", rate))
        frameNumber = FrameAtPosition(std::strtod(rate.c_str(), nullptr), choice.positionMs);
    const ILocalClock& clock = m_pLocalClock != nullptr ? *m_pLocalClock : SystemLocalClock();
    const std::string path = BookmarkFileName(m_doc.m_strBookmarkFolder, title, frameNumber, clock.LocalNow());
    if (WriteJpeg(choice.frame, path))
        ExecScript(EventInfoBar("ブックマークに登録しました。登録したブックマークはエクステンションから確認できます", 4));
    else
        ShowErrorMessage("%s", "ブックマーク登録失敗");
}

void CMainView::OnThumbnailFromImage()
{
    const int movieId = m_focusId;
    if (!m_doc.GetMovieInfo(m_movieInfo, movieId))
        return;
    const int x = m_lastClickX, y = m_lastClickY;
    const std::weak_ptr<int> alive = m_alive;
    GetElementRect("img" + std::to_string(movieId), [=, this](bool found, const Rect& image) {
        if (alive.expired() || !found)
            return;
        auto sheet = std::make_shared<CThumImage>();
        ThumbHitTest(x, y, sheet, [=, this](bool ok, const ThumbHit& hit) {
            if (alive.expired())
                return;
            if (!ok && hit.m_index < 0) {
                ShowHitError(hit);
                return;
            }
            // A sheet that could not be read starts again with the hit's geometry.
            if (!ok)
                sheet->Init(hit.m_width, hit.m_height, hit.m_columns, hit.m_rows);
            RunAttachDialog(movieId, *sheet, CellOnScreen(*this, image, hit), hit);
        });
    });
}

void CMainView::RunAttachDialog(int movieId, CThumImage& sheet, const ScreenRect& cell, const ThumbHit& hit)
{
    ThumbAttachChoice choice;
    choice.cell = cell;
    const CThumImage::Cell* current = sheet.GetCellValue(hit.m_index);
    choice.cellImage = current != nullptr ? current->picture.get() : nullptr;
    choice.seconds = current != nullptr ? current->value : 0;
    // A picture dropped meanwhile belongs to the dialog, not to the library.
    if (m_pFrame != nullptr)
        m_pFrame->EnableDrops(false);
    const bool ok = DialogService::Current().RunThumbAttach(choice);
    if (m_pFrame != nullptr)
        m_pFrame->EnableDrops(true);
    if (ok) {
        const int column = hit.m_index % hit.m_columns, row = hit.m_index / hit.m_columns;
        sheet.AddCell(std::make_unique<QzImage>(choice.image), column * hit.m_width, row * hit.m_height,
                      choice.seconds, hit.m_index);
        if (sheet.Save(hit.m_strSource, m_doc.m_thumbQuality))
            ExecScript(EventUpdateThum("img" + std::to_string(movieId), PathToFileUrl(hit.m_strSource)));
        else
            ShowErrorMessage("%s", sheet.GetErrorText().c_str());
    }
    update();
}

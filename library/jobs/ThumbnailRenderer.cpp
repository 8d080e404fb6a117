/*
 * Makes the thumbnail sheet of one file by the first way that fits: a hook script, a helper
 * program for archives or cover art, direct loading of a picture, or the capture program. Render
 * chooses by the extension. Hooks and archives leave their pictures in the temporary folder, and
 * FinishCellPictures turns them into the sheet; the other ways write the sheet themselves. A
 * result of false means that the job was stopped and nothing should be concluded from it, while
 * true means only that the attempt is over, with a sheet, the fallback image or neither in place.
 */
#include "library/jobs/ThumbnailRenderer.h"

#include "library/jobs/AvsScript.h"
#include "library/document/HelpPages.h"
#include "library/jobs/ProgramRunners.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "platform/IniProfile.h"
#include "platform/OpenUrl.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/PathParts.h"
#include "shared/QzImage.h"
#include "shared/TextConvert.h"
#include "shared/ThumbImage.h"

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace {

const char kCodecQuestion[] =
    "サムネイルの生成に失敗しました。\n\n環境にコーデックが正しくインストールされている必要があります。\n"
    "ヘルプメニューの「困ったとき」を参照ください。\nいますぐ説明ページを開きますか？\n\n"
    "※このダイアログは一度しか表示されません";

// Identifies the file at a path, so that a sheet a program wrote can be told
// from one that was there before (sheets are always renamed into place).
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path)
{
    const std::optional<struct stat> st = StatPath(path);
    // Anything but a regular file counts as no sheet, the same as a missing one.
    if (!st || !S_ISREG(st->st_mode))
        return std::nullopt;
    return std::make_pair(st->st_dev, st->st_ino);
}

// The cells of the grid, 12 for 4 columns and 3 rows, or 0 when a measure is not positive. Render
// turns the 0 away first, so the later methods can divide by the columns.
int CellCount(const ThumbnailRequest& job)
{
    if (job.width <= 0 || job.height <= 0 || job.columns <= 0 || job.rows <= 0)
        return 0;
    return job.columns * job.rows;
}

}  // namespace

// `stopped` is called without a test for being empty, so it must hold a function. It is asked
// after a program has run, because a program that was ended early looks like one that failed.
ThumbnailRenderer::ThumbnailRenderer(ThumbnailRenderSettings settings, ProcessSlot* slot,
                                     std::function<bool()> stopped)
    : m_settings(std::move(settings)), m_slot(slot), m_stopped(std::move(stopped))
{
}

bool ThumbnailRenderer::Run(const std::string& program, const std::vector<std::string>& arguments,
                            uint32_t timeoutMs)
{
    return RunAndWait(m_slot, program, arguments, timeoutMs);
}

bool ThumbnailRenderer::Render(const ThumbnailRequest& job, const std::string& sheetPath)
{
    // A request without a usable grid is over at once with the fallback image.
    if (CellCount(job) == 0) {
        CopyFallback(job.fallbackImage, sheetPath);
        return true;
    }
    const PathParts source = PathParts::FromPath(job.sourcePath);
    const std::string ext = AsciiLower(source.extension);
    // A hook for the extension, else the hook for every type. The extension is
    // the text after the name's last dot, so it never holds a folder.
    std::string hook;
    // For "Film.MKV" this looks for mkv.sh and then all.sh. The name is put straight after the
    // folder, so programFolder has to end with a slash; tempFolder gets its slash where it is
    // used.
    if (!ext.empty() && PathIsFile(m_settings.programFolder + ext + ".sh"))
        hook = ext + ".sh";
    else if (PathIsFile(m_settings.programFolder + "all.sh"))
        hook = "all.sh";

    // Without a folder for their pictures the programs cannot deliver any.
    const bool needsTemp = !hook.empty() || ext == "zip" || ext == "mp3" || ext == "m4a" || ext == "aac";
    if (needsTemp && m_settings.tempFolder.empty()) {
        CopyFallback(job.fallbackImage, sheetPath);
        return true;
    }
    // Hooks go before the built-in ways, so all.sh also takes the archives, sound files and
    // pictures that have no hook of their own.
    if (!hook.empty())
        return RenderWithHook(job, hook, sheetPath);
    if (ext == "zip")
        return RenderArchive(job, sheetPath);
    if (ext == "mp3" || ext == "m4a" || ext == "aac")
        return RenderCover(job, sheetPath);
    if (ext == "jpg" || ext == "bmp" || ext == "png") {
        RenderPicture(job, sheetPath);
        return true;
    }
    // Whatever is left goes to the capture program, names without an extension included.
    return RenderVideo(job, sheetPath);
}

// The names under which a program may deliver its pictures: the plain one and, for more than one
// cell, a numbered one for each. With zip_temp.jpg and 2 cells they are zip_temp.jpg,
// zip_temp_0.jpg and zip_temp_1.jpg, so cell i is at index i + 1, which BuildFromCellFiles relies
// on.
std::vector<std::string> ThumbnailRenderer::PictureFiles(const std::string& picture, int cells) const
{
    std::vector<std::string> files{picture};
    const PathParts parts = PathParts::FromPath(picture);
    for (int i = 0; i < cells && cells > 1; ++i) {
        PathParts cell = parts;
        cell.name += "_" + std::to_string(i);
        files.push_back(cell.GetFullPath());
    }
    return files;
}

void ThumbnailRenderer::RemoveFiles(const std::vector<std::string>& files) const
{
    for (const std::string& file : files)
        DeleteFileRetry(file);
}

// The hook is told the source, the plain picture path, the number of cells and "random" or
// "normal". It runs through /bin/sh, so the script needs no execute permission.
bool ThumbnailRenderer::RenderWithHook(const ThumbnailRequest& job, const std::string& hook, const std::string& sheetPath)
{
    const int cells = CellCount(job);
    const std::string ext = AsciiLower(PathParts::FromPath(job.sourcePath).extension);
    const std::string picture = m_settings.tempFolder + "/" + ext + "_temp.jpg";
    const std::vector<std::string> files = PictureFiles(picture, cells);
    // Pictures left by an earlier, stopped job must not pass for this one's.
    RemoveFiles(files);
    // The same time limit as the other programs: a hook that hangs is ended
    // with everything it started.
    const bool ok = Run("/bin/sh",
                        {m_settings.programFolder + hook, job.sourcePath, picture, std::to_string(cells),
                         job.random ? "random" : "normal"},
                        m_settings.timeoutMs);
    return FinishCellPictures(job, picture, sheetPath, files, ok);
}

bool ThumbnailRenderer::RenderArchive(const ThumbnailRequest& job, const std::string& sheetPath)
{
    const int cells = CellCount(job);
    const std::string picture = m_settings.tempFolder + "/zip_temp.jpg";
    const std::vector<std::string> files = PictureFiles(picture, cells);
    // Older pictures would otherwise fill the cells for which this run delivers nothing.
    RemoveFiles(files);
    std::vector<std::string> arguments;
    if (job.random)
        arguments.push_back("-r");
    arguments.insert(arguments.end(), {"-c", std::to_string(cells), "-d", picture, job.sourcePath});
    const bool ok = Run("actor", arguments, m_settings.timeoutMs);
    return FinishCellPictures(job, picture, sheetPath, files, ok);
}

bool ThumbnailRenderer::RenderCover(const ThumbnailRequest& job, const std::string& sheetPath)
{
    const std::string picture = m_settings.tempFolder + "/art_temp.jpg";
    // A leftover cover would be taken for this file's if the program ended well without writing
    // one.
    DeleteFileRetry(picture);
    const bool ok = Run("tagpeek", {"-o", picture, job.sourcePath}, m_settings.timeoutMs);
    // Asked before the result is used: a stopped run must not end as a failure with the fallback
    // image.
    if (m_stopped()) {
        DeleteFileRetry(picture);
        return false;
    }
    auto cover = std::make_unique<QzImage>();
    const bool loaded = ok && cover->LoadFitted(picture, job.width, job.height) &&
                        cover->Thumbnail(job.width, job.height);
    // The cover is in memory by now or could not be loaded, so the file can go in both cases.
    DeleteFileRetry(picture);
    if (!loaded) {
        CopyFallback(job.fallbackImage, sheetPath);
        return true;
    }
    // The sheet keeps the whole grid that was asked for, with the cover in its first cell only.
    CThumImage sheet(job.width, job.height, job.columns, job.rows);
    sheet.AddCell(std::move(cover), 0, 0, 0);
    if (!sheet.Save(sheetPath, m_settings.quality))
        g_streamOut.Error("%s", sheet.GetErrorText().c_str());
    return true;
}

// Makes a sheet of a single cell, whatever grid the job asks for. No program runs here, so there
// is no stop to look for, and a failed load and a failed save both end in the fallback image.
void ThumbnailRenderer::RenderPicture(const ThumbnailRequest& job, const std::string& sheetPath)
{
    auto picture = std::make_unique<QzImage>();
    bool saved = false;
    if (picture->LoadFitted(job.sourcePath, job.width, job.height) &&
        picture->Thumbnail(job.width, job.height)) {
        CThumImage sheet(job.width, job.height, 1, 1);
        sheet.AddCell(std::move(picture), 0, 0, 0);
        saved = sheet.Save(sheetPath, m_settings.quality);
    }
    if (!saved)
        CopyFallback(job.fallbackImage, sheetPath);
}

bool ThumbnailRenderer::RenderVideo(const ThumbnailRequest& job, const std::string& sheetPath)
{
    std::string script;
    // An empty script path means capturing from the video itself, either because scripts are off
    // or because this one could not be written.
    if (m_settings.useAvs) {
        AvsScriptRequest request{m_settings.programFolder, m_settings.libraryTitle, m_settings.defaultAvs,
                                 "__thum_temp", job.sourcePath, job.width, job.height,
                                 job.columns, job.rows};
        if (!WriteAvsScriptFile(request, script))
            script.clear();
    }
    auto capture = [&](const std::string& input) {
        std::vector<std::string> arguments;
        if (job.random)
            arguments.push_back("-d");
        arguments.insert(arguments.end(),
                         {"-q", std::to_string(m_settings.quality), "-c", std::to_string(job.columns), "-r",
                          std::to_string(job.rows), "-w", std::to_string(job.width), "-h",
                          std::to_string(job.height), "-n", "0", input, "-o", sheetPath});
        // When a sheet is made anew the old one is still at this path, so its presence alone
        // proves nothing.
        const auto before = FileIdentity(sheetPath);
        Run("qzgrab", arguments, m_settings.timeoutMs);
        const auto after = FileIdentity(sheetPath);
        // The file decides, not the program's result: the same device and inode as before means
        // that no new sheet was put there.
        return after && after != before;
    };

    bool made = capture(script.empty() ? job.sourcePath : script);
    if (!m_stopped() && !made && !script.empty()) {
        // The capture program cannot run AviSynth here: take the video itself.
        g_streamOut.Warning("AviSynthスクリプトを実行できないため、動画から直接サムネイルを作成します。%s",
                            job.sourcePath.c_str());
        made = capture(job.sourcePath);
    }
    // Removed only now, since the capture program reads the script while it runs.
    if (!script.empty())
        DeleteFileRetry(script);
    if (m_stopped())
        return false;
    if (!made) {
        // The fallback image is put in place first, because the question may wait long for the
        // user.
        CopyFallback(job.fallbackImage, sheetPath);
        AskAboutCodecs();
    }
    return true;
}

// Asks only while the profile has no note of an earlier question; without a profile it never asks.
void ThumbnailRenderer::AskAboutCodecs()
{
    IniProfile* profile = m_settings.profile;
    if (!profile || profile->GetProfileInt("System", "CodecAlerted", 0) != 0)
        return;
    const int answer = PromptService::Current().Ask(kCodecQuestion, "", PromptIcon::Warning, PromptButtons::YesNo);
    // A stop answers the question for the user; then nothing more happens.
    if (m_stopped())
        return;
    if (answer == IDYES) {
        const std::string url = GetHelpPageUrl(*profile, HelpPage::Trouble);
        if (!url.empty())
            OpenUrl(url);
    }
    // Noted after a yes and a no alike. A stop returns earlier, so the question can come again.
    profile->WriteProfileInt("System", "CodecAlerted", 1);
}

// Cuts the picture about its middle to the shape of a cell, without scaling it. For a cell of 150
// by 100 (ratio 1.5), a picture of 1920 by 1080 keeps 1620 columns, from 150 to 1770, and one of
// 600 by 800 keeps 400 rows, from 200 to 600.
QzImage ThumbnailRenderer::CropToCellRatio(const QzImage& picture, int width, int height)
{
    const int pw = picture.GetWidth(), ph = picture.GetHeight();
    if (pw <= 0 || ph <= 0 || width <= 0 || height <= 0)
        return picture;
    const double r = static_cast<double>(pw) / ph;
    const double c = static_cast<double>(width) / height;
    if (c + 0.1 < r) {
        const int newWidth = static_cast<int>(ph * c);
        const int left = (pw - newWidth) / 2;
        return picture.Crop(left, 0, left + newWidth, ph);
    }
    if (r + 0.1 < c) {
        const int newHeight = static_cast<int>(pw / c);
        const int top = (ph - newHeight) / 2;
        return picture.Crop(0, top, pw, top + newHeight);
    }
    // Ratios no more than about 0.1 apart are left uncut; the caller's resampling makes up the
    // small difference.
    return picture;
}

void ThumbnailRenderer::BuildFromCellFiles(const ThumbnailRequest& job, const std::string& picture,
                                           const std::string& sheetPath)
{
    const int cells = CellCount(job);
    const std::vector<std::string> files = PictureFiles(picture, cells);
    CThumImage sheet(job.width, job.height, job.columns, job.rows);
    // Cells fill the grid row by row: with 4 columns of 160 by 120, cell 5 goes to x 160, y 120.
    for (int i = 0; i < cells; ++i) {
        // A single cell is delivered under the plain name, several under the numbered ones.
        const std::string& file = cells == 1 ? files[0] : files[static_cast<size_t>(i) + 1];
        std::unique_ptr<QzImage> cell;
        int32_t value = 0;
        CThumImage delivered;
        if (delivered.Load(file, true)) {
            // A sheet of its own: its first cell, cut to this grid's shape.
            const CThumImage::Cell* first = delivered.GetCellValue(0);
            cell = std::make_unique<QzImage>(CropToCellRatio(*first->picture, job.width, job.height));
            cell->Light(0, 8);
            if (!cell->Resample(job.width, job.height))
                cell.reset();
            value = first->value;
        } else {
            cell = std::make_unique<QzImage>();
            // A plain picture carries no value of its own, so it gets its cell number.
            if (cell->LoadFitted(file, job.width, job.height) && cell->Thumbnail(job.width, job.height))
                value = i;
            else
                cell.reset();
        }
        // Covers both branches: a value read before the picture failed must not stay with an empty
        // cell.
        if (!cell)
            value = 0;
        // Empty cells are added too, so that every value stays with its cell.
        sheet.AddCell(std::move(cell), i % job.columns * job.width, i / job.columns * job.height, value);
        DeleteFileRetry(file);
    }
    // A failed save is only logged here; the caller finds out by looking for the sheet.
    if (!sheet.Save(sheetPath, m_settings.quality))
        g_streamOut.Error("%s", sheet.GetErrorText().c_str());
}

// The common end of hooks and archives. The stop is looked at before programOk, and the delivered
// files are removed on each way out.
bool ThumbnailRenderer::FinishCellPictures(const ThumbnailRequest& job, const std::string& picture,
                                           const std::string& sheetPath, const std::vector<std::string>& files,
                                           bool programOk)
{
    if (m_stopped()) {
        RemoveFiles(files);
        return false;
    }
    if (programOk)
        BuildFromCellFiles(job, picture, sheetPath);
    else
        CopyFallback(job.fallbackImage, sheetPath);
    // Takes what was not used as a cell, such as the plain picture beside numbered ones or the
    // output of a failed program.
    RemoveFiles(files);
    return true;
}

// Without a fallback file nothing is copied and nothing is reported, so a caller cannot count on a
// sheet being there afterwards.
void ThumbnailRenderer::CopyFallback(const std::string& fallbackImage, const std::string& sheetPath)
{
    if (!fallbackImage.empty() && PathIsFile(fallbackImage))
        CopyFileRetry(fallbackImage, sheetPath);
}

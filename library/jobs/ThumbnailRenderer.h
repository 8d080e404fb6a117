// Makes the thumbnail sheet of one thumbnail job with the means that suit the
// file: a hook script, actor for archives, tagpeek for music covers, the
// picture itself, or qzgrab for videos; a failure leaves the fallback picture.
// RenderThumbnailJob calls it on the worker thread with the open library's settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IniProfile;
class ProcessSlot;
class QzImage;

// What one sheet is made of: the file, the grid, and the picture that stands in
// when no sheet can be made.
struct ThumbnailRequest {
    std::string sourcePath;
    std::string fallbackImage;
    int width = 0;  // of one cell
    int height = 0;
    int columns = 0;
    int rows = 0;
    bool random = false;  // frames at random times instead of equal ones
};

struct ThumbnailRenderSettings {
    std::string programFolder;  // ends in "/": hooks, programs, AviSynth templates
    std::string tempFolder;     // the job's own folder for the programs' pictures
    std::string libraryTitle;   // for the AviSynth scripts
    std::string defaultAvs;
    bool useAvs = false;
    int quality = 90;
    uint32_t timeoutMs = 60000;  // for the hooks, actor, tagpeek and qzgrab
    // The settings file: whether the codec question was shown, the help address.
    IniProfile* profile = nullptr;
};

class ThumbnailRenderer {
public:
    // `stopped` tells whether the worker is being stopped; `slot` receives the
    // running program so that a stop can end it.
    ThumbnailRenderer(ThumbnailRenderSettings settings, ProcessSlot* slot, std::function<bool()> stopped);

    // Makes the sheet of the job at `sheetPath` (its folder exists). False when
    // the worker was stopped while a program ran: then nothing was written,
    // copied or shown.
    bool Render(const ThumbnailRequest& job, const std::string& sheetPath);

    // Copies the fallback picture (when there is one) to the sheet's path, so that
    // the page shows it and the check does not queue the movie again.
    static void CopyFallback(const std::string& fallbackImage, const std::string& sheetPath);

    // Crops a picture to the ratio of a width × height cell when the two ratios
    // differ by more than 0.1, cutting equally from both sides.
    static QzImage CropToCellRatio(const QzImage& picture, int width, int height);

private:
    bool RenderWithHook(const ThumbnailRequest& job, const std::string& hook, const std::string& sheetPath);
    bool RenderArchive(const ThumbnailRequest& job, const std::string& sheetPath);
    bool RenderCover(const ThumbnailRequest& job, const std::string& sheetPath);
    void RenderPicture(const ThumbnailRequest& job, const std::string& sheetPath);
    bool RenderVideo(const ThumbnailRequest& job, const std::string& sheetPath);

    // The files a program may write for `picture`: the picture itself and one
    // per cell ("<folder>/<title>_<i>.<ext>").
    std::vector<std::string> PictureFiles(const std::string& picture, int cells) const;
    void RemoveFiles(const std::vector<std::string>& files) const;
    // Builds the sheet from the per-cell files and saves it; the files are removed.
    void BuildFromCellFiles(const ThumbnailRequest& job, const std::string& picture, const std::string& sheetPath);
    // After a program wrote the per-cell pictures (`programOk`) or failed: the
    // sheet from the pictures, else the fallback; the pictures are removed. False
    // when the job was stopped meanwhile.
    bool FinishCellPictures(const ThumbnailRequest& job, const std::string& picture, const std::string& sheetPath,
                            const std::vector<std::string>& files, bool programOk);
    // The one-time question after a video could not be captured.
    void AskAboutCodecs();
    bool Run(const std::string& program, const std::vector<std::string>& arguments, uint32_t timeoutMs);

    ThumbnailRenderSettings m_settings;
    ProcessSlot* m_slot;
    std::function<bool()> m_stopped;
};

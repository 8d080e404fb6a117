/*
 * Collects the media columns of one file and hands them back as a fresh "fields" XML block. A jpg
 * is read in-process from its EXIF data, its picture header and the file's status; other files go
 * to companion programs whose XML output is parsed. Both ways fill one list of column and value
 * pairs, in which program output never replaces a column already present. Text from outside is
 * turned into UTF-8 before it enters the list.
 */
#include "library/jobs/MediaFields.h"

#include "library/jobs/ProgramRunners.h"
#include "shared/FileStatus.h"
#include "shared/StreamOut.h"
#include "shared/PathParts.h"
#include "shared/PictureInfo.h"
#include "shared/TextConvert.h"
#include "shared/XmlDoc.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace {

// Text from outside as it may be shown in the log.
std::string Printable(std::string_view text) { return DecodeLegacyText(text); }

// Valid UTF-8 as it is; otherwise code page 932, unless that cannot decode it either.
bool ToUtf8(std::string_view text, std::string& out)
{
    if (IsValidUtf8(text)) {
        out = text;
        return true;
    }
    out = DecodeLegacyText(text);
    // A replacement character in the decoded text is the sign of failure. Text that was valid
    // UTF-8 has already returned above, so one it holds itself does no harm.
    return out.find("\xEF\xBF\xBD") == std::string::npos;
}

bool HasField(const std::vector<MediaField>& fields, std::string_view column)
{
    return std::any_of(fields.begin(), fields.end(), [&](const MediaField& f) { return f.column == column; });
}

// Adds a value from a picture's EXIF block, or the empty text when it cannot be read.
std::string CleanExifText(const std::string& text, std::string_view column, const std::string& path)
{
    std::string value;
    if (ToUtf8(text, value))
        return value;
    g_streamOut.Warning("フィールド %s の値を読めないため無視しました。%s", std::string(column).c_str(), path.c_str());
    return {};
}

std::vector<MediaField> ReadJpegFields(const std::string& path, const struct stat& status)
{
    std::string camera, video, createTime;
    if (const auto exif = ReadPictureExif(path)) {
        // Make and model are joined without a separator and checked as one text, so bytes that
        // cannot be read in either of them empty the whole camera value.
        camera = CleanExifText(exif->make + exif->model, "camera", path);
        if (exif->width > 0 && exif->height > 0)
            video = std::to_string(exif->width) + "x" + std::to_string(exif->height);
        createTime = CleanExifText(exif->dateTime, "create_time", path);
    }
    // Reached without EXIF data, and also when its width or height is not positive.
    if (video.empty()) {
        if (const auto size = ReadPictureSize(path))
            video = std::to_string(size->first) + "x" + std::to_string(size->second);
    }
    // Also covers an EXIF date that was dropped as unreadable.
    if (createTime.empty()) {
        // The file's birth time where the file system keeps one, else its last change.
        std::time_t when = status.st_mtime;
        struct statx extended {};
        // The call can succeed without a birth time, so the returned mask has to be checked before
        // the value is used.
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME))
            when = static_cast<std::time_t>(extended.stx_btime.tv_sec);
        createTime = FormatLocalTime("%Y:%m:%d %H:%M:%S", when);
    }
    // The size is in whole KiB, rounded down: 1536 bytes give 1, and 1023 give 0.
    return {{"camera", camera},
            {"video", video},
            {"create_time", createTime},
            {"movie_size", std::to_string(static_cast<std::int64_t>(status.st_size) / 1024)}};
}

// Runs one companion program for the file and appends the fields of its block.
void AppendProgramFields(const char* program, ProcessSlot* slot, std::uint32_t timeoutMs, const std::string& path,
                         std::vector<MediaField>& fields)
{
    std::string output;
    // Both a failed run and output without a usable "fields" block end in the warning; what an
    // earlier program added stays in the list.
    if (RunConsoleCapture(slot, program, {path}, timeoutMs, output)) {
        CXmlDoc block(output);
        if (ReadMediaFields(block, path, fields))
            return;
    }
    g_streamOut.Warning("フィールド情報を取得できませんでした。%s", path.c_str());
}

std::uint32_t TimeoutMilliseconds(int seconds)
{
    if (seconds <= 0)
        return 0;
    // The product is formed in 64 bits, since 3,000,000 seconds already exceed a 32-bit int in
    // milliseconds. The cap stays one below kInfiniteTimeout, so that a very long limit is not
    // taken for no limit.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{seconds} * 1000, kInfiniteTimeout - 1));
}

}  // namespace

std::string_view FindMediaColumn(std::string_view name)
{
    // The result is the table's own entry, not a view of the argument, so it stays valid after the
    // caller's name is gone.
    for (std::string_view column : kMediaColumns) {
        if (column == name)
            return column;
    }
    return {};
}

bool ReadMediaFields(const CXmlDoc& block, const std::string& path, std::vector<MediaField>& fields)
{
    CXmlDoc doc(block.GetDocText());  // from the document level, whatever its position was
    if (!doc.FindElement("fields") || !doc.EnterElement())
        return false;
    while (doc.FindElement()) {
        const std::string name = doc.GetElementName();
        const std::string_view column = FindMediaColumn(name);
        if (column.empty()) {
            g_streamOut.Warning("不明なフィールド %s を無視しました。%s", Printable(name).c_str(), path.c_str());
            continue;
        }
        // The first value wins, even an empty one, and a repeated element is passed over without a
        // warning.
        if (HasField(fields, column))
            continue;
        std::string value;
        if (!ToUtf8(doc.GetText(), value)) {
            g_streamOut.Warning("フィールド %s の値を読めないため無視しました。%s", name.c_str(), path.c_str());
            continue;
        }
        fields.push_back({column, std::move(value)});
    }
    // Skipped elements do not count as failure: a block in which nothing was usable still gives
    // true.
    return true;
}

bool GetMediaFields(ProcessSlot* slot, CXmlDoc& out, int timeoutSeconds, const std::string& path)
{
    // The empty path is turned away here, which is what makes path.front() below valid.
    const std::optional<struct stat> status = path.empty() ? std::nullopt : StatPath(path);
    if (!status || !S_ISREG(status->st_mode))
        return false;
    // The children run in the program folder: a relative path would name another file there.
    std::error_code error;
    const std::string full = path.front() == '/' ? path : std::filesystem::absolute(path, error).string();
    const std::string extension = PathParts::FromPath(full).GetExtensionLower();

    std::vector<MediaField> fields;
    if (extension == "jpg") {
        fields = ReadJpegFields(full, *status);
    } else {
        const std::uint32_t timeoutMs = TimeoutMilliseconds(timeoutSeconds);
        // For audio files tagpeek runs first, so its values take precedence over those vidsonde
        // reports for the same columns.
        if (extension == "mp3" || extension == "m4a" || extension == "aac")
            AppendProgramFields("tagpeek", slot, timeoutMs, full, fields);
        AppendProgramFields("vidsonde", slot, timeoutMs, full, fields);
    }

    CXmlDoc block;
    block.AppendElement("fields");
    block.EnterElement();
    for (const MediaField& field : fields)
        block.AppendElement(field.column, field.value);
    out.LoadText(block.GetDocText());
    // True means only that the file is a regular one; when the programs gave nothing, the block is
    // simply empty.
    return true;
}

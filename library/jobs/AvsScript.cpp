/*
 * Builds a working script from a template: it picks the template, reads it whole, replaces the
 * placeholders line by line in memory and writes the result in one go. ReadAll and FillLine do the
 * reading and the replacing. The template is closed and fully in memory before the script is
 * opened, because opening truncates the script. `out` is set at the very end, so a failed call
 * leaves it as it was.
 */
#include "library/jobs/AvsScript.h"

#include "shared/FileStatus.h"
#include "shared/FileUtil.h"
#include "shared/StreamOut.h"
#include "shared/PathParts.h"
#include "shared/TextConvert.h"
#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace {

bool ReadAll(int fd, std::string& out)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt a read before any data arrives; that is no error, and the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// Replaces the placeholders in one pass from left to right; inserted text is
// never looked at again, so a path holding "%title" stays as it is.
std::string FillLine(std::string_view line, const std::array<std::pair<std::string_view, std::string>, 7>& values)
{
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        bool replaced = false;
        if (line[i] == '%') {
            // The first match in array order wins. No placeholder is the start of another, so the
            // order does not matter now; a new one that begins like a longer one has to come after
            // it. None may be empty: it would match without moving `i`, and the loop would not
            // end.
            for (const auto& [placeholder, value] : values) {
                if (line.substr(i, placeholder.size()) == placeholder) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A "%" that starts no placeholder is copied like any other character: with a width of
        // 160, "%thum_w %foo" becomes "160 %foo".
        if (!replaced)
            out += line[i++];
    }
    return out;
}

}  // namespace

bool WriteAvsScriptFile(const AvsScriptRequest& request, std::string& out)
{
    const PathParts video = PathParts::FromPath(request.videoPath);
    const std::string folder = request.appDir + "avs/";
    std::string templatePath;
    // Lower case lets a video ending in "MP4" find the template "mp4.avs" on a file system that
    // tells case apart.
    const std::string extension = AsciiLower(video.extension);
    if (IsPathComponent(extension) && PathExists(folder + extension + ".avs"))
        templatePath = folder + extension + ".avs";
    else if (IsPathComponent(request.defaultTemplate) && PathExists(folder + request.defaultTemplate + ".avs"))
        templatePath = folder + request.defaultTemplate + ".avs";
    else
        return false;

    std::string text;
    {
        // Anything but a file gives -1 and so ends in the same error as a failed open.
        UniqueFd in(PathIsFile(templatePath) ? ::open(templatePath.c_str(), O_RDONLY | O_CLOEXEC) : -1);
        if (!in || !ReadAll(in.get(), text)) {
            g_streamOut.Error("Input-AVS不正");
            return false;
        }
    }
    const std::string scriptPath = folder + request.workName + ".avs";
    // A working name that is not a plain path component is never opened; the -1 leads to the error
    // below.
    UniqueFd script(IsPathComponent(request.workName)
                        ? ::open(scriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                        : -1);
    if (!script) {
        g_streamOut.Error("Output-AVS不正");
        return false;
    }

    // The array's length is also part of FillLine's parameter type, so both change together when a
    // placeholder is added.
    const std::array<std::pair<std::string_view, std::string>, 7> values{{
        {"%src", request.videoPath},
        {"%title", video.name},
        {"%db", request.libraryTitle},
        {"%thum_w", std::to_string(request.width)},
        {"%thum_h", std::to_string(request.height)},
        {"%thum_c", std::to_string(request.columns)},
        {"%thum_r", std::to_string(request.rows)},
    }};
    std::string filled;
    // Line ends come out as a single LF: "a\r\nb" becomes "a\nb\n". A last line without LF gets
    // one, a final LF adds no blank line, and an empty template gives an empty script.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        filled += FillLine(line, values);
        filled += '\n';
        start = next;
    }
    // The script is removed after a failed write, so that no half-written one is left to be used.
    if (!WriteAll(script.get(), filled)) {
        ::unlink(scriptPath.c_str());
        g_streamOut.Error("Output-AVS不正");
        return false;
    }
    out = scriptPath;
    return true;
}

/*
 * Turns a filled probe record into the printed block. Text fields are first read within their
 * array bounds, then stripped of the mark, while the length and size are reduced to whole numbers.
 */
#include "tools/vidsonde/VidsondeFields.h"

#include "shared/XmlDoc.h"

#include <cmath>
#include <cstring>

namespace {

// A record field as text, read within its size whatever the library wrote.
std::string_view Field(const char* field, std::size_t size)
{
    // The limit of size - 1 keeps an unterminated field in bounds; size must be at least 1, or the
    // subtraction wraps.
    return std::string_view(field, ::strnlen(field, size - 1));
}


} // namespace

std::string RemoveMissingIniMark(std::string_view text)
{
    static constexpr std::string_view kMark = "C空";
    std::string out(text);
    // After an erase the rest moves up to the same position, so the search resumes there:
    // "C空C空key" becomes "key".
    for (std::size_t at = out.find(kMark); at != std::string::npos; at = out.find(kMark, at))
        out.erase(at, kMark.size());
    return out;
}

std::string FormatMovieLength(double duration)
{
    // The bound is rounded to 2^63 as a double, so >= turns away the first value the cast could
    // not hold. 90.9 gives "90", and -0.5 gives "-1".
    if (!std::isfinite(duration) || duration < 0.0 || duration >= 9223372036854775807.0)
        return "-1";
    return std::to_string(static_cast<int64_t>(duration));
}

std::string BuildVidsondeFields(const ProbeInfo& info)
{
    CXmlDoc doc;
    doc.AppendElement("fields");
    doc.EnterElement();
    doc.AppendElement("container", RemoveMissingIniMark(Field(info.container, sizeof info.container)));
    doc.AppendElement("video", RemoveMissingIniMark(Field(info.video[0], kProbeTextSize)));
    doc.AppendElement("audio", RemoveMissingIniMark(Field(info.audio[0], kProbeTextSize)));
    doc.AppendElement("extra", RemoveMissingIniMark(Field(info.extra[0], kProbeTextSize)));
    doc.AppendElement("movie_length", FormatMovieLength(info.duration));
    doc.AppendElement("movie_size", std::to_string(static_cast<int64_t>(info.fileSize / 1024)));
    return doc.GetDocText();
}

/*
 * Turns a finished ProbeInfo into text, either in full with a line for each entry or as a one-line
 * summary. Both renderers first let a failure message replace the output, then append the parts
 * that are present, reading lists through ListCount and ListEntry so that a bad count cannot lead
 * past an array. The clock text and the test for a known length are shared by both.
 */
#include "probe/Renderers.h"

#include "probe/IniLookup.h"
#include "probe/RecordText.h"
#include "probe/ValueDecoding.h"


namespace {

bool FailureReplaces(const ProbeInfo& info, std::string& out)
{
    const std::string_view message = FieldText(info.message, sizeof info.message);
    if (message.empty())
        return false;
    // Assigns where the renderers otherwise append, so text already in `out` is lost.
    out = message;
    return true;
}

// A length is shown only when it is not the "unknown" -1.0 and SplitSeconds
// can show it.
bool KnownLength(const ProbeInfo& info, SplitTime& t)
{
    return info.duration != -1.0 && SplitSeconds(info.duration, t);
}

// Pads but never cuts: 7 at width 3 gives "007", and 100 hours at width 2 stay "100".
std::string Pad(int32_t value, int width)
{
    std::string text = FormatInt(value);
    if (text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

// The fields 1, 2, 5 and 500 give "01:02:05.500".
std::string Clock(const SplitTime& t)
{
    return Pad(t.hours, 2) + ":" + Pad(t.minutes, 2) + ":" + Pad(t.seconds, 2) + "." + Pad(t.milliseconds, 3);
}

void AppendList(const ProbeInfo& info, ProbeList list, std::string_view header, std::string& out)
{
    const int count = ListCount(info, list);
    if (count <= 0)
        return;
    // The heading appears only for several entries, such as "[Audio][2]"; a single one stands
    // without it.
    if (count > 1)
        out += "[" + std::string(header) + "][" + FormatInt(count) + "]\r\n";
    for (int i = 0; i < count; ++i) {
        out += ListEntry(info, list, i);
        out += "\r\n";
    }
}

std::string CountPrefix(int count)
{
    return count > 1 ? "[" + FormatInt(count) + "] " : std::string();
}

} // namespace

void RenderRecordFull(const ProbeInfo& info, std::string& out)
{
    if (FailureReplaces(info, out))
        return;
    AppendList(info, ProbeList::Video, "Video", out);
    AppendList(info, ProbeList::Audio, "Audio", out);
    AppendList(info, ProbeList::Extra, "Extra", out);
    const std::string_view container = FieldText(info.container, sizeof info.container);
    if (!container.empty())
        out += "[" + std::string(container) + "] ";
    SplitTime t;
    if (KnownLength(info, t)) {
        // The seconds in parentheses are the truncated fields, not the length itself.
        const double total = static_cast<double>(t.hours) * 3600 + t.minutes * 60 + t.seconds + t.milliseconds * 0.001;
        out += Clock(t) + " (" + FormatFixed(total, 3) + "sec) / ";
    }
    // The file size closes the text even when container and length are absent.
    out += FormatThousands(info.fileSize) + "Bytes";
}

void RenderRecordOneLine(const ProbeInfo& info, std::string& out)
{
    if (FailureReplaces(info, out))
        return;
    const int videos = ListCount(info, ProbeList::Video);
    const int audios = ListCount(info, ProbeList::Audio);
    const int extras = ListCount(info, ProbeList::Extra);
    const std::string_view container = FieldText(info.container, sizeof info.container);
    if (!container.empty())
        out += std::string(container) + " ";
    if (videos > 0) {
        out += CountPrefix(videos);
        // Only the first entry of each list is shown; the prefix, such as "[2] ", tells that there
        // are more.
        out += ListEntry(info, ProbeList::Video, 0);
        if (audios > 0)
            out += ' ';
    }
    if (audios > 0) {
        out += CountPrefix(audios);
        out += ListEntry(info, ProbeList::Audio, 0);
        if (extras > 0)
            out += ' ';
    }
    if (extras > 0) {
        out += CountPrefix(extras);
        out += "[" + std::string(ListEntry(info, ProbeList::Extra, 0)) + "]";
    }
    SplitTime t;
    if (KnownLength(info, t))
        out += " " + Clock(t);
}

/*
 * Stores texts and the length in a ProbeInfo and reads them back within bounds. Each text setter
 * goes through CopyIntoField, which cleans, cuts and zero-fills, while EntriesOf and CountOf map a
 * ProbeList to its array and counter. Readers do not rely on the stored counts or terminators,
 * because a record may have been filled elsewhere.
 */
#include "probe/RecordText.h"

#include "shared/TextConvert.h"

#include <cmath>
#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence starting at `pos`, or 0.
std::size_t ValidSequenceLength(std::string_view text, std::size_t pos)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    // The lead byte tells the length: 0xE3 announces three bytes, while a continuation byte such
    // as 0x80 gives 0.
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || pos + n > text.size())
        return 0;
    return IsValidUtf8(text.substr(pos, n)) ? n : 0;
}

void CopyIntoField(char* field, std::size_t size, std::string_view text)
{
    // Cleaning comes before cutting, since a cut through a character would make valid text look
    // invalid. One byte is kept for the NUL, so `size` must be at least 1.
    const std::string cut = CutUtf8(CleanOutsideText(text), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, cut.data(), cut.size());
}

template <class Info>
auto EntriesOf(Info& info, ProbeList list) -> decltype(&info.video[0])
{
    switch (list) {
    case ProbeList::Video: return info.video;
    case ProbeList::Audio: return info.audio;
    case ProbeList::Extra: break;
    }
    return info.extra;
}

// The double parentheses make the result a reference to the counter, which AppendEntry raises
// through it; with single ones it would be a copy.
template <class Info>
auto CountOf(Info& info, ProbeList list) -> decltype((info.videoCount))
{
    switch (list) {
    case ProbeList::Video: return info.videoCount;
    case ProbeList::Audio: return info.audioCount;
    case ProbeList::Extra: break;
    }
    return info.extraCount;
}

} // namespace

std::string CleanOutsideText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string decoded = DecodeLegacyText(bytes);
    // A U+FFFD in the result means that some byte did not decode, so the text falls through to the
    // bytewise repair.
    if (IsValidUtf8(decoded) && decoded.find("\xEF\xBF\xBD") == std::string::npos)
        return decoded;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t n = ValidSequenceLength(bytes, pos);
        if (n == 0) {
            out += '?';
            ++pos;
        } else {
            out.append(bytes.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

int ListCapacity(ProbeList list)
{
    return list == ProbeList::Video ? kProbeVideoCapacity
         : list == ProbeList::Audio ? kProbeAudioCapacity
                                    : kProbeExtraCapacity;
}

int ListCount(const ProbeInfo& info, ProbeList list)
{
    // A negative count reads as an empty list, one above the capacity as a full list.
    const int32_t count = CountOf(info, list);
    if (count < 0)
        return 0;
    return count > ListCapacity(list) ? ListCapacity(list) : count;
}

std::string_view ListEntry(const ProbeInfo& info, ProbeList list, int index)
{
    // Checked against the capacity, not the count: an index past the entries in use still reads
    // its field.
    if (index < 0 || index >= ListCapacity(list))
        return {};
    return FieldText(EntriesOf(info, list)[index], kProbeTextSize);
}

bool AppendEntry(ProbeInfo& info, ProbeList list, std::string_view text)
{
    int32_t& count = CountOf(info, list);
    if (count < 0 || count >= ListCapacity(list))
        return false;
    CopyIntoField(EntriesOf(info, list)[count], kProbeTextSize, text);
    ++count;
    return true;
}

void SetContainer(ProbeInfo& info, std::string_view text)
{
    CopyIntoField(info.container, sizeof info.container, text);
}

void SetMessage(ProbeInfo& info, std::string_view text)
{
    CopyIntoField(info.message, sizeof info.message, text);
}

void SetDuration(ProbeInfo& info, double seconds)
{
    info.duration = std::isfinite(seconds) && seconds >= 0.0 ? seconds : -1.0;
}

std::string_view FieldText(const char* field, std::size_t size)
{
    // The view points into the record itself and is valid only as long as the field stays
    // unchanged.
    return std::string_view(field, ::strnlen(field, size - 1));
}

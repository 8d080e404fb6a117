/*
 * Records an unsupported container and turns up to sixteen leading bytes into one text entry,
 * hexadecimal first and characters after; an empty file gets a message instead.
 */
#include "probe/ProbeUnknown.h"

#include "probe/FormatDetection.h"
#include "probe/ProbeReader.h"
#include "probe/RecordText.h"

#include <algorithm>
#include <string>

void ProbeUnknown(ProbeInfo& info)
{
    CProbeReader reader;
    if (!reader.Open(RecordPath(info))) {
        SetMessage(info, "ファイルのオープンに失敗");
        return;
    }
    // Set ahead of the size test, so an empty file carries it too.
    SetDuration(info, -1.0);
    if (reader.Size() == 0) {
        SetMessage(info, "未対応形式");
        info.fileSize = 0;
        return;
    }
    uint8_t head[16] = {};
    const std::size_t n = reader.Read(head, static_cast<std::size_t>(std::min<uint64_t>(reader.Size(), 16)), true);
    info.fileSize = reader.Size();
    SetContainer(info, "未対応形式");

    static const char kHex[] = "0123456789ABCDEF";
    std::string entry = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            entry += ' ';
        entry += kHex[head[i] >> 4];
        entry += kHex[head[i] & 0xF];
    }
    entry += "] : ";
    // Bytes outside 0x21 to 0x7E become blanks: 4D 5A 00 gives "[4D 5A 00] : MZ ".
    for (std::size_t i = 0; i < n; ++i)
        entry += head[i] <= 0x20 || head[i] > 0x7E ? ' ' : static_cast<char>(head[i]);
    AppendEntry(info, ProbeList::Video, entry);
}

/*
 * Turns the places of the frame's tool bars into a compact byte record and puts them back from it.
 * Saving ranks the bars by their geometry and writes a header followed by one fixed-size entry per
 * bar. Restoring first reads and checks the whole record, then takes the known bars out and adds
 * them again in rank order. The writer and the reader must agree on field order and widths; a
 * change to either needs a new version number.
 */
#include "app/frame/ToolBarLayout.h"

#include <QMainWindow>
#include <QToolBar>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr char kMagic[] = "QZTB";
constexpr std::uint8_t kVersion = 1;

// One entry of the record, with its fields in the order of the bytes. An entry takes 28 bytes
// after a header of 9, so a record of two bars has 65.
struct BarPlace {
    std::uint32_t id = 0;
    std::uint8_t visible = 0;
    std::uint8_t area = 0;
    std::uint8_t lineBreak = 0;
    std::uint32_t order = 0;
    std::uint8_t floating = 0;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

void PutU32(std::string& out, std::uint32_t value)
{
    // Lowest byte first, whatever the machine's own order: 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads the record from front to back. A read that would pass the end returns false and leaves
// both the position and the value as they were.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool U8(std::uint8_t& value)
    {
        if (m_pos + 1 > m_bytes.size())
            return false;
        value = static_cast<std::uint8_t>(m_bytes[m_pos++]);
        return true;
    }
    bool U32(std::uint32_t& value)
    {
        if (m_pos + 4 > m_bytes.size())
            return false;
        value = 0;
        // Starts at the highest byte, which is stored last, so each shift makes room for the next
        // lower one.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(m_bytes[m_pos + static_cast<std::size_t>(i)]);
        m_pos += 4;
        return true;
    }
    bool I32(std::int32_t& value)
    {
        std::uint32_t raw = 0;
        if (!U32(raw))
            return false;
        // Brings back negative coordinates: -1 was stored as FF FF FF FF.
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }

private:
    // A reference, so the string must outlive the reader.
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

std::vector<QToolBar*> Bars(const QMainWindow& frame)
{
    std::vector<QToolBar*> bars;
    for (QToolBar* bar : frame.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bool numeric = false;
        bar->objectName().toUInt(&numeric);
        // A bar whose object name is not a number has no id to be found by and stays out of the
        // record.
        if (numeric)
            bars.push_back(bar);
    }
    return bars;
}

// Position of a bar along its area: lines first, then along the line.
std::pair<int, int> PlaceInArea(const QMainWindow& frame, const QToolBar* bar)
{
    const Qt::ToolBarArea area = frame.toolBarArea(const_cast<QToolBar*>(bar));
    const QRect r = bar->geometry();
    // Lines in the side areas are columns, so x picks the line and y the place in it; in the top
    // and bottom areas it is the other way round.
    if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea)
        return {r.x(), r.y()};
    return {r.y(), r.x()};
}

}  // namespace

std::string SaveToolBarLayout(const QMainWindow& frame)
{
    std::vector<QToolBar*> bars = Bars(frame);
    // The order of the bars within each area as they stand; bars of equal place
    // keep the order in which they were made.
    std::vector<QToolBar*> sorted = bars;
    std::stable_sort(sorted.begin(), sorted.end(), [&frame](const QToolBar* a, const QToolBar* b) {
        return PlaceInArea(frame, a) < PlaceInArea(frame, b);
    });
    std::string out(kMagic, 4);
    out += static_cast<char>(kVersion);
    PutU32(out, static_cast<std::uint32_t>(bars.size()));
    for (QToolBar* bar : bars) {
        // The rank runs over the bars of all areas together. Restoring needs just the relative
        // order, so gaps within an area do no harm.
        const auto position = std::find(sorted.begin(), sorted.end(), bar) - sorted.begin();
        PutU32(out, bar->objectName().toUInt());
        out += static_cast<char>(bar->isHidden() ? 0 : 1);
        out += static_cast<char>(frame.toolBarArea(bar));
        out += static_cast<char>(frame.toolBarBreak(bar) ? 1 : 0);
        PutU32(out, static_cast<std::uint32_t>(position));
        out += static_cast<char>(bar->isFloating() ? 1 : 0);
        const QRect r = bar->geometry();
        PutU32(out, static_cast<std::uint32_t>(r.x()));
        PutU32(out, static_cast<std::uint32_t>(r.y()));
        PutU32(out, static_cast<std::uint32_t>(r.width()));
        PutU32(out, static_cast<std::uint32_t>(r.height()));
    }
    return out;
}

bool RestoreToolBarLayout(QMainWindow& frame, const std::string& record)
{
    if (record.size() < 5 || record.compare(0, 4, kMagic, 4) != 0 || static_cast<std::uint8_t>(record[4]) != kVersion)
        return false;
    Reader reader(record);
    // The reader starts at the first byte, so the magic and the version, checked above, are read
    // once more to get past them.
    std::uint32_t skip = 0;
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    if (!reader.U32(skip) || !reader.U8(version) || !reader.U32(count) || count > 7000)
        return false;
    std::vector<BarPlace> places;
    for (std::uint32_t i = 0; i < count; ++i) {
        BarPlace p;
        if (!reader.U32(p.id) || !reader.U8(p.visible) || !reader.U8(p.area) || !reader.U8(p.lineBreak) ||
            !reader.U32(p.order) || !reader.U8(p.floating) || !reader.I32(p.x) || !reader.I32(p.y) ||
            !reader.I32(p.w) || !reader.I32(p.h))
            return false;
        if (p.area != Qt::LeftToolBarArea && p.area != Qt::RightToolBarArea && p.area != Qt::TopToolBarArea &&
            p.area != Qt::BottomToolBarArea)
            return false;
        places.push_back(p);
    }
    // Bytes left over mean the record is not of this form. Up to here the frame is untouched,
    // which is what lets the function return false with nothing changed.
    if (!reader.AtEnd())
        return false;

    std::map<std::uint32_t, QToolBar*> byId;
    for (QToolBar* bar : Bars(frame))
        byId[bar->objectName().toUInt()] = bar;
    std::stable_sort(places.begin(), places.end(),
                     [](const BarPlace& a, const BarPlace& b) { return a.order < b.order; });
    for (const BarPlace& p : places) {
        auto it = byId.find(p.id);
        // A bar that no longer exists is passed over; a bar the record does not name stays in its
        // place.
        if (it == byId.end())
            continue;
        QToolBar* bar = it->second;
        // Re-adding in order rebuilds each area's lines and their sequence. A
        // floating bar goes back to its area: Qt cannot float a bar by program.
        frame.removeToolBarBreak(bar);
        frame.removeToolBar(bar);
        const auto area = static_cast<Qt::ToolBarArea>(p.area);
        // The break is added at the end of the area, so it has to come before the bar that starts
        // the new line.
        if (p.lineBreak != 0)
            frame.addToolBarBreak(area);
        frame.addToolBar(area, bar);
        // Taking a bar out of the window also hides it, so its visibility is set last.
        bar->setVisible(p.visible != 0);
    }
    return true;
}

#include "app/controls/ResizeDialog.h"

#include "library/document/QuazelApp.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPlacementKey = "WindowPlacement";

// The record: x, y, width and height of the dialog's normal (not maximised)
// client area, then 1 when it was maximised, else 0; each a little-endian 32-bit
// value.
struct Placement {
    QRect normal;
    bool maximised = false;
};

constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kRecordSize = kFieldCount * 4;

std::vector<std::uint8_t> EncodePlacement(const Placement& placement)
{
    const std::array<std::int32_t, kFieldCount> fields = {
        placement.normal.x(), placement.normal.y(), placement.normal.width(), placement.normal.height(),
        placement.maximised ? 1 : 0};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kRecordSize);
    for (const std::int32_t field : fields) {
        const auto value = static_cast<std::uint32_t>(field);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// Nothing for a record of another size (the old 44-byte one), an empty size or a
// maximised flag other than 0 and 1.
std::optional<Placement> DecodePlacement(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != kRecordSize)
        return std::nullopt;
    std::array<std::int32_t, kFieldCount> fields{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < 4; ++b)
            value |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        fields[i] = static_cast<std::int32_t>(value);
    }
    if (fields[2] <= 0 || fields[3] <= 0 || (fields[4] != 0 && fields[4] != 1))
        return std::nullopt;
    return Placement{QRect(fields[0], fields[1], fields[2], fields[3]), fields[4] == 1};
}

bool OnSomeScreen(const QRect& rect)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(rect))
            return true;
    }
    return false;
}

}  // namespace

CResizeDialog::CResizeDialog(std::string section, QWidget* parent)
    : QDialog(parent), m_section(std::move(section))
{
    setSizeGripEnabled(true);
}

void CResizeDialog::setVisible(bool visible)
{
    // Placed before the first show, so the dialog neither appears at its default
    // place first nor is centred over the remembered place.
    if (visible && !m_placementLoaded) {
        m_placementLoaded = true;
        LoadPlacement();
    }
    QDialog::setVisible(visible);
}

void CResizeDialog::done(int result)
{
    if (isVisible())
        SavePlacement();
    QDialog::done(result);
}

void CResizeDialog::LoadPlacement()
{
    if (!HasApp())
        return;
    std::vector<std::uint8_t> bytes;
    if (!theApp().Profile().GetProfileBinary(m_section, kPlacementKey, bytes))
        return;
    const std::optional<Placement> placement = DecodePlacement(bytes);
    if (!placement || !OnSomeScreen(placement->normal))
        return;
    setGeometry(placement->normal);
    if (placement->maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CResizeDialog::SavePlacement()
{
    if (!HasApp())
        return;
    Placement placement;
    placement.maximised = isMaximized();
    placement.normal = geometry();
    if (placement.maximised && normalGeometry().isValid())
        placement.normal = normalGeometry();
    // The place is a convenience: a settings file that cannot be written loses
    // it and nothing else, so the failure is not reported.
    theApp().Profile().WriteProfileBinary(m_section, kPlacementKey, EncodePlacement(placement));
}

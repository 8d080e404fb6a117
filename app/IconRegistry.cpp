/*
 * Draws the program's icons in code and stores them by command id. RegisterFrameIcons walks a
 * table that pairs a picture number with the commands sharing it, has MakeIcon paint the picture
 * once and registers the result under those commands. Lookups go through Get, while callers that
 * need a picture without a command call MakeIcon directly.
 */
#include "app/IconRegistry.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <initializer_list>

namespace {

struct IconRow {
    int resource;
    std::initializer_list<unsigned> commands;
};

// A row may name several commands: {151, {32780, 32964}} paints picture 151 once and stores it
// twice. If a command stood in two rows, the later row would win, because Register overwrites.
const IconRow kFrameIcons[] = {
    {146, {146}},
    {133, {133}},
    {147, {147}},
    {148, {148}},
    {187, {32869}},
    {189, {32871}},
    {212, {409}},
    {215, {410}},
    {140, {407}},
    {151, {32780, 32964}},
    {188, {57634}},
    {149, {32773, 32840}},
    {178, {32837}},
    {150, {32779, 108, 57601}},
    {153, {32774, 32873}},
    {152, {32778, 32874}},
    {193, {32847}},
    {154, {32782}},
    {157, {57600}},
    {156, {32809}},
    {160, {107, 32800, 32852, 32915, 32962, 32917, 32862, 32875}},
    {190, {403}},
    {191, {400}},
    {159, {32812}},
    {158, {32803}},
    {162, {32801}},
    {163, {32818, 32817, 32937, 32835}},
    {217, {32924}},
};

}  // namespace

void CIconRegistry::RegisterFrameIcons()
{
    for (const IconRow& row : kFrameIcons) {
        const QIcon icon = MakeIcon(row.resource);
        for (unsigned command : row.commands)
            Register(command, icon);
    }
}

QIcon CIconRegistry::Get(unsigned commandId) const
{
    // Uses find rather than operator[], which would add an empty entry and make Has answer true
    // afterwards.
    auto it = m_icons.find(commandId);
    return it != m_icons.end() ? it->second : QIcon();
}

QIcon CIconRegistry::MakeIcon(int resource)
{
    // A QPixmap needs a running QGuiApplication, so icons cannot be made before that exists.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (resource >= 194 && resource <= 198) {
        // The tray animation: a dot that walks round the program's disc.
        painter.setBrush(QColor(40, 90, 170));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(1, 1, 14, 14);
        painter.setBrush(Qt::white);
        static const QPoint dots[] = {{8, 3}, {12, 7}, {10, 12}, {5, 12}, {3, 7}};
        // The range test above keeps the index within 0 to 4: picture 198 takes the first dot at
        // (8, 3) and 194 the last at (3, 7).
        const QPoint dot = dots[198 - resource];
        painter.drawEllipse(dot, 2, 2);
        return QIcon(pixmap);
    }
    if (resource == 128) {
        painter.setBrush(QColor(40, 90, 170));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(1, 1, 14, 14);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, "Q");
        return QIcon(pixmap);
    }
    if (resource == 133 || resource == 147) {
        // A tag: plain, or filled while it is an active filter.
        painter.setPen(QColor(120, 90, 20));
        painter.setBrush(resource == 147 ? QColor(240, 180, 40) : QColor(250, 245, 225));
        const QPoint tag[] = {{2, 4}, {10, 4}, {14, 8}, {10, 12}, {2, 12}};
        painter.drawPolygon(tag, 5);
        return QIcon(pixmap);
    }
    // Every other picture: a rounded square of its own colour.
    const QColor colour = QColor::fromHsv((resource * 37) % 360, 120, 200);
    // The hue comes from the number, so a picture looks the same on each run: 146 * 37 = 5402, and
    // 5402 % 360 gives hue 2, while 148 gives 76.
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawRoundedRect(2, 2, 12, 12, 3, 3);
    return QIcon(pixmap);
}

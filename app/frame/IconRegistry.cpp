#include "app/frame/IconRegistry.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

// The free icon theme the program's packages install (public domain).
constexpr const char* kFallbackTheme = "Tango";

struct IconRow {
    int resource;          // our own picture where the theme has no icon
    const char* name;      // the freedesktop icon name; null keeps our picture
    std::initializer_list<unsigned> commands;
};

const IconRow kFrameIcons[] = {
    {146, "folder", {146}},                      // a group of the tag bar
    {133, nullptr, {133}},                       // a tag, plain
    {147, nullptr, {147}},                       // a tag that filters
    {148, nullptr, {148}},
    {187, "list-add", {32869}},                  // the selected text as a tag of the files
    {189, "list-remove", {32871}},               // the selected text off the files' tags
    {212, "go-previous", {409}},
    {215, "go-next", {410}},
    {140, "edit-clear", {407}},
    {151, "media-playback-start", {32780, 32964}},
    {188, "edit-copy", {57634}},
    {149, "image-x-generic", {32773, 32840}},    // sheets made by the program
    {178, nullptr, {32837}},                     // a sheet from chosen frames
    {150, "folder-open", {32779}},
    {150, "folder", {108}},
    {150, "document-open", {57601}},
    {153, "list-remove", {32774, 32873}},
    {152, "accessories-text-editor", {32778, 32874}},
    {193, "edit-rename", {32847}},
    {154, "document-properties", {32782}},
    {157, "document-new", {57600}},
    {156, "preferences-desktop", {32809}},
    {160, "edit-find", {107, 32800, 32852, 32915, 32962, 32917, 32875}},
    {160, "web-browser", {32862}},
    {190, "edit-find", {403}},
    {191, "view-sort-ascending", {400}},
    {159, "folder-saved-search", {32812}},
    {158, nullptr, {32803}},                     // the tag bar's layout
    {162, "preferences-system", {32801}},
    {163, "help-browser", {32818, 32817, 32937, 32835}},
    {217, "image-x-generic", {32924}},
};

// The queue panes of the status bar.
const std::pair<int, const char*> kPaneIcons[] = {
    {200, "edit-copy"},          // copies and moves waiting
    {201, "folder"},             // watched folders waiting for their check
    {202, "go-down"},            // downloads waiting
    {203, "image-x-generic"},    // sheets waiting
};

}  // namespace

void CIconRegistry::UseFallbackTheme()
{
    const QString fallback = QString::fromLatin1(kFallbackTheme);
    // Platforms without a desktop (offscreen) name neither a theme nor the
    // folders themes live in: the data folders' "icons" are searched too.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(fallback);
    QIcon::setFallbackThemeName(fallback);
}

void CIconRegistry::RegisterFrameIcons()
{
    for (const IconRow& row : kFrameIcons) {
        const QIcon icon = row.name != nullptr ? ThemedIcon(row.name, row.resource) : MakeIcon(row.resource);
        for (unsigned command : row.commands)
            Register(command, icon);
    }
}

QIcon CIconRegistry::ThemedIcon(const char* themeName, int resource)
{
    const QString name = QString::fromLatin1(themeName);
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : MakeIcon(resource);
}

QIcon CIconRegistry::PaneIcon(int resource)
{
    for (const auto& [id, name] : kPaneIcons) {
        if (id == resource)
            return ThemedIcon(name, resource);
    }
    return MakeIcon(resource);
}

QIcon CIconRegistry::Get(unsigned commandId) const
{
    auto it = m_icons.find(commandId);
    return it != m_icons.end() ? it->second : QIcon();
}

QIcon CIconRegistry::MakeIcon(int resource)
{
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
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawRoundedRect(2, 2, 12, 12, 3, 3);
    return QIcon(pixmap);
}

/*
 * Lists the skin or extension folders whose page exists and builds the skin menu from the skins.
 * ListNames scans and filters the folders, PageIcon finds the icon beside a page, and Populate
 * joins both and marks the document's skin. Names are compared in lower case, and a choice is
 * checked against the disk again before the document is switched.
 */
#include "app/frame/SkinMenu.h"

#include "app/frame/MainFrame.h"
#include "library/document/PagePaths.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "shared/TextConvert.h"

#include <QAction>
#include <QIcon>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::vector<std::string> CSkinMenu::ListNames(bool extensions)
{
    std::vector<std::string> folders;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (fs::directory_iterator it(theApp().m_strAppDir + "skin", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec))
            folders.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting before the limit is applied keeps the choice of
    // listed folders stable.
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        if (names.size() >= kMaxItems)
            break;
        // The last test keeps the two kinds apart: "#memo" passes just when extensions are wanted,
        // "memo" just when they are not.
        if (folder.empty() || folder[0] == '~' || (folder[0] == '#') != extensions)
            continue;
        std::string name = extensions ? folder.substr(1) : folder;
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
        const std::string page = extensions ? MakeExtensionPagePath(name) : MakeSkinPagePath(name);
        if (page.empty() || !fs::is_regular_file(page, ec))
            continue;
        names.push_back(name);
    }
    return names;
}

QIcon CSkinMenu::PageIcon(const std::string& page)
{
    // A path without a slash also works: npos + 1 wraps to 0, which leaves plain "icon.ico".
    const std::string iconFile = page.substr(0, page.rfind('/') + 1) + "icon.ico";
    std::error_code ec;
    return fs::is_regular_file(iconFile, ec) ? QIcon(QString::fromStdString(iconFile)) : QIcon();
}

void CSkinMenu::Populate()
{
    const CQuazelDoc* doc = m_frame.GetActiveDocument();
    const std::string current = AsciiLower(doc != nullptr ? doc->m_strSkin : std::string());
    unsigned command = 4000;
    for (const std::string& name : ListNames(false)) {
        // The listed items are a group of their own after the menu's fixed item.
        if (Items().empty())
            AddSeparator();
        QAction* item = AddItem(command++, name, PageIcon(MakeSkinPagePath(name)), AsciiLower(name) == current);
        connect(item, &QAction::triggered, &m_frame, [this, name] {
            // The page may have gone since the menu opened.
            std::error_code missing;
            CQuazelDoc* active = m_frame.GetActiveDocument();
            if (active != nullptr && fs::is_regular_file(MakeSkinPagePath(name), missing))
                active->ChangeSkin(name);
        });
    }
}

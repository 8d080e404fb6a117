/*
 * Lists the style sheets on disk, maps stored style names to sheet names, and builds the style
 * menu from the two. Populate ticks either the frame's default-style action or the sheet that
 * matches the document's style, compared in lower case. Choosing a sheet hands its file name to
 * the frame.
 */
#include "app/frame/StyleMenu.h"

#include "app/frame/MainFrame.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "shared/TextConvert.h"

#include <QAction>
#include <QIcon>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCmdStyleItem = 109;
constexpr unsigned kCmdDefaultStyle = 110;

}  // namespace

std::vector<std::string> CStyleMenu::ListFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(theApp().m_strAppDir + "Style", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // The length test keeps substr in range and also drops a file called just ".qss", which
        // would have an empty title.
        if (name.empty() || name[0] == '~' || name.size() <= 4 || AsciiLower(name.substr(name.size() - 4)) != ".qss")
            continue;
        files.push_back(name);
    }
    // Sorted before the cut, so that the names dropped beyond the limit are the last ones in
    // order.
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxItems)
        files.resize(kMaxItems);
    return files;
}

std::string CStyleMenu::SheetFileName(const std::string& styleName)
{
    for (const std::string_view old : {".msstyles", ".cjstyles"}) {
        // "Blue.CJSTYLES" has 13 characters and the ending 9, so the first 4 are kept and the
        // result is "Blue.qss".
        if (styleName.size() > old.size() && AsciiLower(styleName.substr(styleName.size() - old.size())) == old)
            return styleName.substr(0, styleName.size() - old.size()) + ".qss";
    }
    return styleName;
}

void CStyleMenu::Populate()
{
    const CQuazelDoc* doc = m_frame.GetActiveDocument();
    const std::string style = doc != nullptr ? doc->m_strStyle : std::string();
    // The stored name may be an old style file's; the menu lists the sheets.
    const std::string current = AsciiLower(SheetFileName(style));
    if (QAction* plain = m_frame.GetCommandAction(kCmdDefaultStyle)) {
        plain->setCheckable(true);
        // Without a document the style is empty too, so the default is ticked.
        plain->setChecked(current.empty());
    }
    bool first = true;
    for (const std::string& file : ListFiles()) {
        if (first)
            AddSeparator();
        first = false;
        // The items share one command number; what tells them apart is the file name captured by
        // the handler below.
        QAction* item = AddItem(kCmdStyleItem, file.substr(0, file.rfind('.')), QIcon(), AsciiLower(file) == current);
        connect(item, &QAction::triggered, &m_frame, [this, file] { m_frame.ApplyStyle(file); });
    }
}

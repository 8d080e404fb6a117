/*
 * Adds an action for each name that CSkinMenu::ListNames returns, checks the one the active
 * document uses, and lets a choice switch the document. Document and page are looked up again at
 * the click, since either may have changed after the popup opened.
 */
#include "app/frame/ExtensionMenu.h"

#include "app/frame/MainFrame.h"
#include "app/frame/SkinMenu.h"
#include "library/document/PagePaths.h"
#include "library/document/QuazelDoc.h"
#include "shared/TextConvert.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void CExtensionMenu::Populate()
{
    const CQuazelDoc* doc = m_frame.GetActiveDocument();
    const std::string current = AsciiLower(doc != nullptr ? doc->m_strExtension : std::string());
    unsigned command = 9000;
    for (const std::string& name : CSkinMenu::ListNames(true)) {
        // The listed items are a group of their own after the menu's fixed item.
        if (Items().empty())
            AddSeparator();
        QAction* item =
            AddItem(command++, name, CSkinMenu::PageIcon(MakeExtensionPagePath(name)), AsciiLower(name) == current);
        // The name is captured by value because the list is gone when the action fires.
        connect(item, &QAction::triggered, &m_frame, [this, name] {
            std::error_code missing;
            CQuazelDoc* active = m_frame.GetActiveDocument();
            if (active == nullptr || !fs::is_regular_file(MakeExtensionPagePath(name), missing))
                return;
            if (QDockWidget* pane = m_frame.GetPane(115); pane != nullptr && pane->isHidden()) {
                pane->show();
                pane->raise();
            }
            active->ChangeExtension(name);
        });
    }
}

/*
 * Fills the menu from five numbered settings slots and ties each filled slot to the active
 * document. Populate reads the settings, takes each program's icon through the frame's icon
 * registry, and passes the slot number to the document's views when an item is chosen. The chooser
 * item comes last and goes through the frame's command handling.
 */
#include "app/frame/ProgramMenu.h"

#include "app/frame/MainFrame.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

#include <filesystem>

namespace {

constexpr unsigned kCmdFirstProgram = 5000;
constexpr unsigned kCmdChooseProgram = 104;
constexpr int kHintPlayWith = 7;

}  // namespace

void CProgramMenu::Populate()
{
    bool any = false;
    for (int number = 1; number <= 5; ++number) {
        const std::string program = theApp().GetProfileString("Option", "Program" + std::to_string(number), "");
        if (program.empty())
            continue;
        std::string title = theApp().GetProfileString("Option", "Title" + std::to_string(number), "");
        if (title.empty())
            title = std::filesystem::path(program).stem().string();
        // The number follows the slot, not the place in the menu: with just slots 1 and 3 set, the
        // commands are 5000 and 5002.
        const unsigned command = kCmdFirstProgram + static_cast<unsigned>(number - 1);
        // Registered once; the option dialog drops them when the programs change.
        if (!m_frame.Icons().Has(command))
            m_frame.Icons().Register(command, QFileIconProvider().icon(QFileInfo(QString::fromStdString(program))));
        QAction* item = AddItem(command, title, m_frame.Icons().Get(command), false);
        any = true;
        connect(item, &QAction::triggered, &m_frame, [this, number] {
            // Looked up at the time of the choice, so nothing happens when no document is active
            // by then.
            if (CQuazelDoc* doc = m_frame.GetActiveDocument())
                doc->UpdateAllViews(kHintPlayWith, number);
        });
    }
    if (any)
        AddSeparator();
    QAction* choose = AddItem(kCmdChooseProgram, "プログラムの選択(&C)...", m_frame.Icons().Get(kCmdChooseProgram), false);
    connect(choose, &QAction::triggered, &m_frame, [this] { m_frame.OnCmdMsg(kCmdChooseProgram); });
}

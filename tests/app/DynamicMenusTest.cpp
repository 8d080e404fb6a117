// The skin, extension, style and program menus on the main frame over a private
// program folder: what they list as they open, what their items do, and the
// style loader with the settings file read back as text.
#include "app/ExtensionMenu.h"
#include "app/FindBox.h"
#include "app/MainFrame.h"
#include "app/ProgramMenu.h"
#include "app/SkinMenu.h"
#include "app/StyleMenu.h"
#include "tests/library/LibraryFixture.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DynamicMenusTest : public LibraryFixture {
protected:
    DynamicMenusTest()
    {
        m_library = m_tmp.file("lib.qz");
        MakeLibrary(m_library);
        MakeDoc();
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
        m_frame = std::make_unique<CMainFrame>();
        m_frame->SetDocument(m_doc.get());
    }
    ~DynamicMenusTest() override
    {
        m_frame.reset();
        DeliverPosted();
    }

    void Page(const std::string& folder, const std::string& name)
    {
        fs::create_directories(AppDir() + "skin/" + folder);
        std::ofstream(AppDir() + "skin/" + folder + "/" + name + ".htm") << "<html></html>";
    }
    void File(const std::string& relative, const std::string& text)
    {
        fs::create_directories(fs::path(AppDir() + relative).parent_path());
        std::ofstream(AppDir() + relative, std::ios::binary) << text;
    }

    // Opens the popup that holds the placeholder and gives its items as
    // "id caption" ("*" after a checked one, "-" for a separator).
    template <typename MenuClass>
    std::vector<std::string> Open(unsigned placeholder)
    {
        QAction* action = m_frame->GetCommandAction(placeholder);
        for (QMenu* menu : m_frame->menuBar()->findChildren<QMenu*>()) {
            if (!menu->actions().contains(action))
                continue;
            emit menu->aboutToShow();
            m_menu = menu->findChild<MenuClass*>();
            std::vector<std::string> items;
            for (const QPointer<QAction>& item : m_menu->Items()) {
                if (item->isSeparator())
                    items.push_back("-");
                else
                    items.push_back(item->objectName().toStdString() + " " + item->text().toStdString() +
                                    (item->isChecked() ? "*" : ""));
            }
            return items;
        }
        ADD_FAILURE() << "no menu holds " << placeholder;
        return {};
    }
    QAction* Item(std::size_t index) { return m_menu->Items().at(index).data(); }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    CDynamicMenu* m_menu = nullptr;
};

TEST_F(DynamicMenusTest, SkinsAndExtensionsAreTheFoldersWithTheirPages)
{
    Page("a", "a");
    fs::create_directories(AppDir() + "skin/b.c");
    Page("~x", "~x");
    Page("#e", "e");
    fs::create_directories(AppDir() + "skin/#f");
    Page("c", "other");
    m_doc->m_strSkin = "A";
    m_doc->m_strExtension = "e";
    EXPECT_EQ(Open<CSkinMenu>(32802), (std::vector<std::string>{"4000 DefaultBig", "4001 a*"}));
    // The example extension ships with the program.
    EXPECT_EQ(Open<CExtensionMenu>(32959), (std::vector<std::string>{"9000 DefaultDetail", "9001 e*"}));

    // "b.c" is listed under "b" once that page exists; a new opening lists anew.
    Page("b", "b");
    EXPECT_EQ(Open<CSkinMenu>(32802),
              (std::vector<std::string>{"4000 DefaultBig", "4001 a*", "4002 b", "4003 b"}));
    QMenu* skins = qobject_cast<QMenu*>(m_menu->parent());
    ASSERT_NE(skins, nullptr);
    // The items stand where the placeholder is; the menu's own items stay after them.
    EXPECT_EQ(skins->actions().back()->objectName(), "32915");

    Item(2)->trigger();
    EXPECT_EQ(m_doc->m_strSkin, "b");
    // An item whose page went does nothing.
    fs::remove(AppDir() + "skin/a/a.htm");
    Item(1)->trigger();
    EXPECT_EQ(m_doc->m_strSkin, "b");

    m_frame->CreateDockingPanes();
    m_frame->GetPane(115)->close();
    Open<CExtensionMenu>(32959);
    Item(1)->trigger();
    EXPECT_EQ(m_doc->m_strExtension, "e");
    EXPECT_FALSE(m_frame->GetPane(115)->isHidden());
}

TEST_F(DynamicMenusTest, NoMenuListsMoreThanSixtyItems)
{
    for (int i = 0; i < 61; ++i) {
        const std::string name = "s" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        Page(name, name);
        File("Style/" + name + ".qss", "");
    }
    const std::vector<std::string> skins = Open<CSkinMenu>(32802);
    ASSERT_EQ(skins.size(), 60u);
    EXPECT_EQ(skins.back(), "4059 s58");
    // The style menu: a separator after the plain look, then sixty files.
    const std::vector<std::string> styles = Open<CStyleMenu>(32889);
    ASSERT_EQ(styles.size(), 61u);
    EXPECT_EQ(styles[0], "-");
    EXPECT_EQ(styles[1], "109 Revoriru");
}

TEST_F(DynamicMenusTest, ProgramsAreTheSetNumbersThenTheChooser)
{
    m_app->WriteProfileString("Option", "Program1", "/usr/bin/env");
    m_app->WriteProfileString("Option", "Title1", "Env");
    m_app->WriteProfileString("Option", "Program2", "");
    m_app->WriteProfileString("Option", "Title2", "Nothing");
    m_app->WriteProfileString("Option", "Program3", "/opt/players/fast.player.bin");
    const std::vector<std::string> items = Open<CProgramMenu>(32820);
    EXPECT_EQ(items, (std::vector<std::string>{"5000 Env", "5002 fast.player", "-", "104 プログラムの選択(&C)..."}));
    auto* submenu = qobject_cast<QMenu*>(m_menu->parent());
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->title().toStdString(), "プログラムから開く(&O)");
    EXPECT_TRUE(m_frame->Icons().Has(5000));
}

TEST_F(DynamicMenusTest, AStyleIsListedByTitleAndAppliedToEveryWindow)
{
    File("Style/X.QSS", "QWidget#probe { background-color: #ff0000; }");
    File("Style/notes.txt", "QWidget { }");
    File("Style/~hidden.qss", "");
    m_doc->m_strStyle = "x.qss";
    EXPECT_EQ(Open<CStyleMenu>(32889), (std::vector<std::string>{"-", "109 Revoriru", "109 X*"}));
    EXPECT_FALSE(m_frame->GetCommandAction(110)->isChecked());

    QWidget probe;
    probe.setObjectName("probe");
    probe.resize(20, 20);
    Item(2)->trigger();
    EXPECT_EQ(probe.grab().toImage().pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_NE(ReadFileForTest(AppDir() + "Quazel.ini").find("StyleName=X.QSS\n"), std::string::npos);
    EXPECT_EQ(m_doc->m_strStyle, "X.QSS");

    // Failures change nothing: look, setting, document and cue text stay.
    File("Style/bad.qss", std::string("QWidget { color: \xff; }"));
    for (const char* name : {"missing.qss", "notes.txt", "bad.qss", "../Style/X.QSS"}) {
        EXPECT_FALSE(m_frame->ApplyStyle(name)) << name;
        EXPECT_EQ(m_doc->m_strStyle, "X.QSS");
        EXPECT_EQ(m_frame->GetFindBox()->lineEdit()->placeholderText().toStdString(), "ここから検索");
    }
    EXPECT_EQ(probe.grab().toImage().pixelColor(10, 10), QColor(255, 0, 0));

    // The plain look: an empty name.
    m_frame->GetCommandAction(110)->trigger();
    EXPECT_NE(probe.grab().toImage().pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_NE(ReadFileForTest(AppDir() + "Quazel.ini").find("StyleName=\n"), std::string::npos);
    EXPECT_EQ(m_doc->m_strStyle, "");
    Open<CStyleMenu>(32889);
    EXPECT_TRUE(m_frame->GetCommandAction(110)->isChecked());

    // The old default's name loads the sheet of its title.
    EXPECT_TRUE(m_frame->ApplyStyle("Revoriru.msstyles"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(m_frame->ApplyStyle(""));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

}  // namespace

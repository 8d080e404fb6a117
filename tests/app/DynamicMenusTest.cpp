// The main menu on the main frame over a private program folder, against its
// table and against what the menu resource gives (captions by command id and
// the popups they stand in, the movie menu in its order, one program chooser
// in a submenu that holds no submenu, mnemonics that clash only where the
// resource's own captions do); the skin, extension, style and program menus:
// what they list as they open and what their items do; the style loader with
// the settings file read back as text, and the shipped style sheets.
#include "app/frame/ExtensionMenu.h"
#include "app/findbar/FindBox.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainMenu.h"
#include "app/frame/ProgramMenu.h"
#include "app/frame/SkinMenu.h"
#include "app/frame/StyleMenu.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An item of the resource: its caption and the popup it stands in ("" where
// the resource does not place it; "/" joins a submenu to its popup).
struct ResourceItem {
    unsigned command;
    const char* caption;
    const char* popup;
};

const ResourceItem kResource[] = {
    {57600, "新規作成(&N)...", ""},
    {57601, "開く(&O)...", ""},
    {32843, "削除(&D)...", "ファイル(&F)"},
    {32911, "重複ファイル(&D)", ""},
    {32919, "すべて選択(&A)", ""},
    {32780, "プレイヤーで開く(&E)", "メディア(&M)"},
    {32964, "サムネイル位置から開く(&H)", "メディア(&M)"},
    {32820, "prg", "メディア(&M)/プログラムから開く(&O)"},
    {104, "プログラムの選択(&C)...", "メディア(&M)/プログラムから開く(&O)"},
    {32778, "タグ編集(&T)...", "メディア(&M)"},
    {32827, "タグ追加(&A)...", "メディア(&M)"},
    {32922, "タグ削除(&V)...", "メディア(&M)"},
    {32947, "タグコピー(&C)", "メディア(&M)"},
    {32948, "タグ貼り付け(&V)", "メディア(&M)"},
    {32775, "スコア＋１(&A)", "メディア(&M)"},
    {32776, "スコア－１(&S)", "メディア(&M)"},
    {32840, "等間隔サムネイル作成(&I)", "メディア(&M)"},
    {32773, "ランダムサムネイル作成(&R)", "メディア(&M)"},
    {32837, "マニュアルサムネイル作成(&U)...", "メディア(&M)"},
    {32924, "画像からサムネイル作成(&P)...", "メディア(&M)"},
    {32774, "登録から削除(&D)", "メディア(&M)"},
    {32902, "ファイルをコピー(&C)", "メディア(&M)"},
    {32904, "ファイルを移動(&M)", "メディア(&M)"},
    {32814, "ファイルを削除(&L)", "メディア(&M)"},
    {32847, "ファイル名前変更(&N)...", "メディア(&M)"},
    {32779, "一つ上のフォルダを開く(&F)...", "メディア(&M)"},
    {32782, "プロパティ(&P)...", "メディア(&M)"},
    {110, "デフォルトスタイル", "スタイル(&Y)"},
    {32889, "style", "スタイル(&Y)"},
    {32915, "スキンを探す(&F)", "スキン(&S)"},
    {32802, "skin", "スキン(&S)"},
    {32962, "エクステンションを探す(&F)", "エクステンション(&E)"},
    {32959, "exte", "エクステンション(&E)"},
    {32917, "タグレットを探す(&F)", "ツール(&T)"},
    {32812, "監視フォルダ編集(&E)...", ""},
    {32813, "監視フォルダ更新チェック(&C)", ""},
    {32845, "存在しないファイルを登録から削除(&D)", ""},
    {32808, "全ファイルサムネイル再作成(&R)", ""},
    {32906, "全ファイルローマ字読み更新(&M)", ""},
    {32815, "情報をCSVに書き出す(&X)", ""},
    {32816, "CSVから情報を取り込む(&I)", ""},
    {32900, "キーカスタマイズ(&K)...", ""},
    {32809, "この管理ファイルだけの設定(&D)...", ""},
    {32801, "共通設定(&O)...", ""},
    {32818, "オンラインヘルプ(&H)", ""},
    {32835, "困ったとき(&P)", ""},
    {32817, "スキンマニュアル(&S)", ""},
    {32937, "コマンドラインオプション(&C)", ""},
    {57664, "バージョン情報(&A)...", ""},
};

// The movie menu of the resource in its order ("-" a separator, ">" a
// submenu, "[id]" the program list's placeholder).
const std::vector<std::string> kMovieMenu = {
    "32780 プレイヤーで開く(&E)", "32964 サムネイル位置から開く(&H)", ">プログラムから開く(&O)", " [32820]", "-",
    "32778 タグ編集(&T)...", "32827 タグ追加(&A)...", "32922 タグ削除(&V)...", "32947 タグコピー(&C)",
    "32948 タグ貼り付け(&V)", "32775 スコア＋１(&A)", "32776 スコア－１(&S)", "-", "32840 等間隔サムネイル作成(&I)",
    "32773 ランダムサムネイル作成(&R)", "32837 マニュアルサムネイル作成(&U)...", "32924 画像からサムネイル作成(&P)...", "-",
    "32774 登録から削除(&D)", "32902 ファイルをコピー(&C)", "32904 ファイルを移動(&M)", "32814 ファイルを削除(&L)",
    "32847 ファイル名前変更(&N)...", "-", "32779 一つ上のフォルダを開く(&F)...", "32782 プロパティ(&P)..."};

const ResourceItem* FindResource(unsigned command)
{
    for (const ResourceItem& item : kResource) {
        if (item.command == command)
            return &item;
    }
    return nullptr;
}

bool IsResourceCaption(const std::string& caption)
{
    for (const ResourceItem& item : kResource) {
        if (caption == item.caption)
            return true;
    }
    return caption == "プログラムから開く(&O)";
}

// The letter after the one "&" of a caption ("&&" is an ampersand), upper
// case; 0 when there is none.
char Mnemonic(const std::string& caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
        ++i;
    }
    return 0;
}

std::string Caption(const QAction& action)
{
    return action.text().section('\t', 0, 0).toStdString();
}

// The lines of a menu as the table writes them; a submenu's lines follow it
// indented by one blank.
void Render(const QMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.push_back(indent + "-");
        } else if (action->menu() != nullptr) {
            lines.push_back(indent + ">" + action->menu()->title().toStdString());
            Render(*action->menu(), indent + " ", lines);
        } else if (!action->isVisible()) {
            lines.push_back(indent + "[" + action->objectName().toStdString() + "]");
        } else {
            lines.push_back(indent + action->objectName().toStdString() + " " + Caption(*action));
        }
    }
}

void Render(const std::vector<MainMenuEntry>& entries, const std::string& indent, std::vector<std::string>& lines)
{
    for (const MainMenuEntry& entry : entries) {
        switch (entry.kind) {
        case MainMenuEntry::Kind::Separator: lines.push_back(indent + "-"); break;
        case MainMenuEntry::Kind::Placeholder: lines.push_back(indent + "[" + std::to_string(entry.command) + "]"); break;
        case MainMenuEntry::Kind::Item: lines.push_back(indent + std::to_string(entry.command) + " " + entry.text); break;
        case MainMenuEntry::Kind::Submenu:
            lines.push_back(indent + ">" + entry.text);
            Render(entry.entries, indent + " ", lines);
            break;
        }
    }
}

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

    std::vector<QMenu*> Popups() const
    {
        std::vector<QMenu*> popups;
        for (QAction* top : m_frame->menuBar()->actions())
            popups.push_back(top->menu());
        return popups;
    }
    // Opens a menu and its submenus, as the user does: their items are made.
    static void OpenAll(QMenu& menu)
    {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr)
                OpenAll(*action->menu());
        }
    }
    // Every visible item below a menu by its popup path ("a/b").
    static void Collect(const QMenu& menu, const std::string& path, std::multimap<unsigned, std::string>& places,
                        std::vector<const QAction*>& items)
    {
        for (QAction* action : menu.actions()) {
            if (action->isSeparator())
                continue;
            if (action->menu() != nullptr) {
                Collect(*action->menu(), path + "/" + action->menu()->title().toStdString(), places, items);
                items.push_back(action);
                continue;
            }
            places.emplace(action->objectName().toUInt(), path);
            if (action->isVisible())
                items.push_back(action);
        }
    }

    std::string m_library;
    std::unique_ptr<CMainFrame> m_frame;
    CDynamicMenu* m_menu = nullptr;
};

TEST_F(DynamicMenusTest, TheMenuBarIsBuiltFromTheTable)
{
    const std::vector<MainMenuPopup>& table = MainMenuTable();
    const std::vector<QMenu*> popups = Popups();
    ASSERT_EQ(popups.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_NE(popups[i], nullptr);
        EXPECT_EQ(popups[i]->title().toStdString(), table[i].title);
        std::vector<std::string> built, expected;
        Render(*popups[i], "", built);
        Render(table[i].entries, "", expected);
        EXPECT_EQ(built, expected) << table[i].title;
    }
}

TEST_F(DynamicMenusTest, TheTableHoldsTheResourcesMenusCaptionsAndPlaces)
{
    std::vector<std::string> titles;
    for (const MainMenuPopup& popup : MainMenuTable())
        titles.push_back(popup.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"ファイル(&F)", "表示(&V)", "メディア(&M)", "スタイル(&Y)", "スキン(&S)",
                                                "エクステンション(&E)", "ツール(&T)", "ヘルプ(&H)"}));
    std::vector<std::string> movieMenu;
    Render(MainMenuTable().at(2).entries, "", movieMenu);
    EXPECT_EQ(movieMenu, kMovieMenu);

    // Opened, with the program list and the chooser made.
    m_app->WriteProfileString("Option", "Program1", "/usr/bin/env");
    std::multimap<unsigned, std::string> places;
    std::vector<const QAction*> items;
    for (QMenu* popup : Popups()) {
        OpenAll(*popup);
        Collect(*popup, popup->title().toStdString(), places, items);
    }
    for (const ResourceItem& item : kResource) {
        const auto [first, last] = places.equal_range(item.command);
        ASSERT_EQ(std::distance(first, last), 1) << item.command << " " << item.caption;
        if (*item.popup != '\0') {
            EXPECT_EQ(first->second, item.popup) << item.command;
        }
    }
    for (const QAction* action : items) {
        if (const ResourceItem* resource = FindResource(action->objectName().toUInt())) {
            EXPECT_EQ(Caption(*action), resource->caption) << resource->command;
        }
    }
    // The program list holds its programs and the one chooser, no submenu.
    QMenu* programs = Popups().at(2)->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(programs, nullptr);
    std::vector<std::string> list;
    Render(*programs, "", list);
    EXPECT_EQ(list, (std::vector<std::string>{"[32820]", "5000 env", "-", "104 プログラムの選択(&C)..."}));
}

TEST_F(DynamicMenusTest, MnemonicsClashOnlyWhereTheResourcesCaptionsDo)
{
    std::map<char, std::string> titles;
    for (QMenu* popup : Popups()) {
        const std::string title = popup->title().toStdString();
        const char letter = Mnemonic(title);
        EXPECT_NE(letter, 0) << title;
        EXPECT_TRUE(titles.emplace(letter, title).second) << title << " and " << titles[letter];
    }
    const auto check = [](const QMenu& menu, const std::string& path, auto& self) -> void {
        std::map<char, std::vector<std::string>> byLetter;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            if (action->menu() != nullptr)
                self(*action->menu(), path + "/" + action->menu()->title().toStdString(), self);
            const std::string caption =
                action->menu() != nullptr ? action->menu()->title().toStdString() : Caption(*action);
            const char letter = Mnemonic(caption);
            // The listed skins, styles and programs are names, not commands.
            const unsigned command = action->objectName().toUInt();
            if (letter == 0) {
                EXPECT_TRUE(IsResourceCaption(caption) || (command >= 4000 && command < 10000) || command == 109)
                    << path << ": " << caption;
                continue;
            }
            byLetter[letter].push_back(caption);
        }
        for (const auto& [letter, captions] : byLetter) {
            if (captions.size() < 2)
                continue;
            for (const std::string& caption : captions)
                EXPECT_TRUE(IsResourceCaption(caption)) << path << ": &" << letter << " of " << caption
                                                        << " clashes";
        }
    };
    for (QMenu* popup : Popups()) {
        OpenAll(*popup);
        check(*popup, popup->title().toStdString(), check);
    }
}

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
    EXPECT_EQ(Open<CSkinMenu>(32802), (std::vector<std::string>{"-", "4000 DefaultBig", "4001 a*"}));
    // The example extension ships with the program.
    EXPECT_EQ(Open<CExtensionMenu>(32959), (std::vector<std::string>{"-", "9000 DefaultDetail", "9001 e*"}));

    // "b.c" is listed under "b" once that page exists; a new opening lists anew.
    Page("b", "b");
    EXPECT_EQ(Open<CSkinMenu>(32802),
              (std::vector<std::string>{"-", "4000 DefaultBig", "4001 a*", "4002 b", "4003 b"}));
    QMenu* skins = qobject_cast<QMenu*>(m_menu->parent());
    ASSERT_NE(skins, nullptr);
    // The items stand where the placeholder is, a group after the menu's own item.
    EXPECT_EQ(skins->actions().front()->objectName(), "32915");

    Item(3)->trigger();
    EXPECT_EQ(m_doc->m_strSkin, "b");
    // An item whose page went does nothing.
    fs::remove(AppDir() + "skin/a/a.htm");
    Item(2)->trigger();
    EXPECT_EQ(m_doc->m_strSkin, "b");

    m_frame->CreateDockingPanes();
    m_frame->GetPane(115)->close();
    Open<CExtensionMenu>(32959);
    Item(2)->trigger();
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
    ASSERT_EQ(skins.size(), 61u);
    EXPECT_EQ(skins.front(), "-");
    EXPECT_EQ(skins.back(), "4059 s58");
    // The style menu: a separator after the plain look, then sixty files.
    const std::vector<std::string> styles = Open<CStyleMenu>(32889);
    ASSERT_EQ(styles.size(), 61u);
    EXPECT_EQ(styles[0], "-");
    EXPECT_EQ(styles[1], "109 Revoriru*");   // the library's default style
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

// The style a library keeps by default names the old style file; the menu
// checks the sheet it stands for from the first start on.
TEST_F(DynamicMenusTest, TheStoredStyleIsCheckedUnderItsSheet)
{
    EXPECT_EQ(m_doc->m_strStyle, "Revoriru.msstyles");
    EXPECT_EQ(Open<CStyleMenu>(32889), (std::vector<std::string>{"-", "109 Revoriru*"}));
    EXPECT_FALSE(m_frame->GetCommandAction(110)->isChecked());

    File("Style/X.QSS", "");
    struct StoredCase {
        const char* stored;
        std::vector<std::string> items;
        bool plain;
    };
    const StoredCase cases[] = {
        {"REVORIRU.CJSTYLES", {"-", "109 Revoriru*", "109 X"}, false},
        {"Revoriru.qss", {"-", "109 Revoriru*", "109 X"}, false},
        {"x.msstyles", {"-", "109 Revoriru", "109 X*"}, false},
        {"gone.msstyles", {"-", "109 Revoriru", "109 X"}, false},
        {"", {"-", "109 Revoriru", "109 X"}, true},
    };
    for (const StoredCase& c : cases) {
        m_doc->m_strStyle = c.stored;
        EXPECT_EQ(Open<CStyleMenu>(32889), c.items) << c.stored;
        EXPECT_EQ(m_frame->GetCommandAction(110)->isChecked(), c.plain) << c.stored;
    }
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

// The colour of the text in a rectangle of a picture: the pixel farthest from
// the rectangle's most frequent colour (its background), and that distance.
struct Ink {
    QColor colour;
    int contrast = 0;
};

Ink InkIn(const QImage& image, const QRect& rect)
{
    std::map<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts) {
        if (count > most)
            std::tie(background, most) = std::tie(rgb, count);
    }
    Ink ink;
    for (const auto& [rgb, count] : counts) {
        const int distance = std::abs(qRed(rgb) - qRed(background)) + std::abs(qGreen(rgb) - qGreen(background))
                             + std::abs(qBlue(rgb) - qBlue(background));
        if (distance > ink.contrast)
            ink = {QColor(rgb), distance};
    }
    return ink;
}

// Every style sheet the program ships draws a menu item that cannot run now
// with clearly less contrast than one that can, also under the pointer.
TEST(ShippedStyles, DrawDisabledMenuItemsFaded)
{
    const fs::path folder = BuiltProgramFolder() + "Style";
    int sheets = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".qss")
            continue;
        ++sheets;
        const std::string name = entry.path().filename().string();
        qApp->setStyleSheet(QString::fromStdString(ReadFileForTest(entry.path().string())));
        QMenu menu;
        QAction* enabled = menu.addAction("タグ編集(&T)...");
        QAction* disabled = menu.addAction("タグ編集(&T)...");
        disabled->setEnabled(false);
        menu.adjustSize();
        for (QAction* active : {static_cast<QAction*>(nullptr), disabled}) {
            menu.setActiveAction(active);
            const QImage image = menu.grab().toImage();
            const Ink on = InkIn(image, menu.actionGeometry(enabled));
            const Ink off = InkIn(image, menu.actionGeometry(disabled));
            EXPECT_LT(off.contrast * 10, on.contrast * 7)
                << name << (active != nullptr ? " (pointer on it)" : "") << ": enabled " << on.colour.name().toStdString()
                << ", disabled " << off.colour.name().toStdString();
        }
    }
    qApp->setStyleSheet(QString());
    EXPECT_GE(sheets, 1);
}

}  // namespace

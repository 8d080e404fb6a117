/*
 * Holds the main menu as a static table and turns it into menus. The small helpers each make one
 * kind of entry, so the table reads like the menu itself, and a submenu's entries nest inside its
 * own entry. Building walks the table in order and recurses into submenus. Actions are not created
 * here: the caller's function supplies one for each command id, so the menus share the frame's
 * actions. Dynamic menus are only marked by hidden actions, which stand where their items belong.
 */
#include "app/frame/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

using Kind = MainMenuEntry::Kind;

MainMenuEntry Item(unsigned command, const char* text)
{
    return {Kind::Item, command, text, {}};
}

MainMenuEntry Separator()
{
    // The text is null, so code that walks the table must check the kind before it reads the text.
    return {Kind::Separator, 0, nullptr, {}};
}

// Where a dynamic menu puts its items each time its popup opens.
MainMenuEntry Placeholder(unsigned command, const char* name)
{
    // The name takes the caption's field; the action stays hidden, so it does not show in the
    // menu.
    return {Kind::Placeholder, command, name, {}};
}

MainMenuEntry Submenu(const char* title, std::vector<MainMenuEntry> entries)
{
    return {Kind::Submenu, 0, title, std::move(entries)};
}

// Adds the entries in table order, which is the order on screen. For a submenu it calls itself
// with the new menu, so the depth follows the table.
void AddEntries(QMenu& menu, const std::vector<MainMenuEntry>& entries,
                const std::function<QAction*(unsigned command, const char* text)>& actionFor)
{
    for (const MainMenuEntry& entry : entries) {
        switch (entry.kind) {
        case Kind::Separator:
            menu.addSeparator();
            break;
        case Kind::Submenu:
            // The submenu's title is UTF-8 text from the table, and its entries go through the
            // same `actionFor` as the top level.
            AddEntries(*menu.addMenu(QString::fromUtf8(entry.text)), entry.entries, actionFor);
            break;
        case Kind::Placeholder:
        case Kind::Item: {
            // Placeholders and items take the same path, so a placeholder is also reachable by its
            // command id. For the program submenu, `actionFor` receives 32820 and "prg".
            QAction* action = actionFor(entry.command, entry.text);
            menu.addAction(action);
            // Hidden but still in the menu's action list, so it keeps the position where the
            // dynamic items go.
            if (entry.kind == Kind::Placeholder)
                action->setVisible(false);
            break;
        }
        }
    }
}

}  // namespace

// The table is built on the first call and the same object is returned from then on, so references
// to it and its text pointers stay valid while the program runs. The order of the menus and
// entries here is the order shown.
const std::vector<MainMenuPopup>& MainMenuTable()
{
    // The movie menu is also the context menu of a thumbnail; the recent files
    // come before "終了" when the file menu opens; the program chooser (104)
    // is the program menu's last item.
    static const std::vector<MainMenuPopup> table = {
        {"ファイル(&F)",
         {Item(57600, "新規作成(&N)..."),
          Item(57601, "開く(&O)..."),
          Item(32843, "削除(&D)..."),
          Separator(),
          Item(57607, "印刷(&P)..."),
          Separator(),
          Item(57665, "終了(&X)")}},
        {"表示(&V)",
         {Item(16, "メニューバー(&B)"),
          Item(32806, "検索バー(&K)"),
          Item(32805, "並びバー(&S)"),
          Item(32807, "タグバー(&T)"),
          Item(59393, "ステータスバー(&U)"),
          Separator(),
          Item(32831, "実行情報(&I)"),
          Item(32913, "ダウンロード情報(&L)"),
          Item(32961, "エクステンション(&E)"),
          Separator(),
          Item(32800, "検索(&F)"),
          Item(32887, "並び指定(&O)"),
          Item(32884, "検索内容クリア(&C)"),
          Item(32877, "フィルタ一括解除(&R)"),
          Item(32919, "すべて選択(&A)"),
          Item(32911, "重複ファイル(&D)"),
          Separator(),
          Item(111, "最小化(&N)"),
          Item(112, "最大化切り替え(&X)")}},
        {"メディア(&M)",
         {Item(32780, "プレイヤーで開く(&E)"),
          Item(32964, "サムネイル位置から開く(&H)"),
          Submenu("プログラムから開く(&O)", {Placeholder(32820, "prg")}),
          Separator(),
          Item(32778, "タグ編集(&T)..."),
          Item(32827, "タグ追加(&A)..."),
          Item(32922, "タグ削除(&V)..."),
          Item(32947, "タグコピー(&C)"),
          Item(32948, "タグ貼り付け(&V)"),
          Item(32775, "スコア＋１(&A)"),
          Item(32776, "スコア－１(&S)"),
          Separator(),
          Item(32840, "等間隔サムネイル作成(&I)"),
          Item(32773, "ランダムサムネイル作成(&R)"),
          Item(32837, "マニュアルサムネイル作成(&U)..."),
          Item(32924, "画像からサムネイル作成(&P)..."),
          Separator(),
          Item(32774, "登録から削除(&D)"),
          Item(32902, "ファイルをコピー(&C)"),
          Item(32904, "ファイルを移動(&M)"),
          Item(32814, "ファイルを削除(&L)"),
          Item(32847, "ファイル名前変更(&N)..."),
          Separator(),
          Item(32779, "一つ上のフォルダを開く(&F)..."),
          Item(32782, "プロパティ(&P)...")}},
        {"スタイル(&Y)", {Item(110, "デフォルトスタイル"), Placeholder(32889, "style")}},
        {"スキン(&S)", {Item(32915, "スキンを探す(&F)"), Placeholder(32802, "skin")}},
        {"エクステンション(&E)", {Item(32962, "エクステンションを探す(&F)"), Placeholder(32959, "exte")}},
        {"ツール(&T)",
         {Item(32803, "タグバー編集(&T)..."),
          Item(32917, "タグレットを探す(&F)"),
          Separator(),
          Item(32812, "監視フォルダ編集(&E)..."),
          Item(32813, "監視フォルダ更新チェック(&C)"),
          Item(32845, "存在しないファイルを登録から削除(&D)"),
          Item(32808, "全ファイルサムネイル再作成(&R)"),
          Item(32906, "全ファイルローマ字読み更新(&M)"),
          Separator(),
          Item(32815, "情報をCSVに書き出す(&X)"),
          Item(32816, "CSVから情報を取り込む(&I)"),
          Separator(),
          Item(32900, "キーカスタマイズ(&K)..."),
          Item(32809, "この管理ファイルだけの設定(&D)..."),
          Item(32801, "共通設定(&O)...")}},
        {"ヘルプ(&H)",
         {Item(32818, "オンラインヘルプ(&H)"),
          Item(32835, "困ったとき(&P)"),
          Item(32817, "スキンマニュアル(&S)"),
          Item(32937, "コマンドラインオプション(&C)"),
          Separator(),
          Item(57664, "バージョン情報(&A)...")}},
    };
    return table;
}

// Fills the bar from left to right. `actionFor` is called once for each item and placeholder, so
// it has to cope with being asked while the menus are only partly built.
void BuildMainMenu(QMenuBar& bar, const std::function<QAction*(unsigned command, const char* text)>& actionFor)
{
    for (const MainMenuPopup& popup : MainMenuTable())
        AddEntries(*bar.addMenu(QString::fromUtf8(popup.title)), popup.entries, actionFor);
}

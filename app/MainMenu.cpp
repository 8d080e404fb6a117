/*
 * Turns a constant table of titles, command ids and captions into the popups of a menu bar.
 * BuildMainMenu walks the table in order, so the table alone decides the order on screen. The
 * actions come from the caller's callback, which keeps command handling out of this code. Rows
 * that only mark a place are added like the others and then hidden.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

struct MenuItem {
    unsigned command;   // 0: a separator
    // UTF-8, with & before the mnemonic letter; null in separator rows, which never reach the
    // callback.
    const char* text;
};

// Copying a Menu does not copy its items: the initializer_list only points at an array, which here
// lasts as long as kMenus.
struct Menu {
    const char* title;
    std::initializer_list<MenuItem> items;
};

// The placeholders "prg", "style", "skin" and "exte" stand where the dynamic
// menus come; until those exist the placeholders stay hidden.
const Menu kMenus[] = {
    {"ファイル(&F)",
     {{57600, "管理ファイル新規作成(&N)..."},
      {57601, "管理ファイルを開く(&O)..."},
      {32843, "管理ファイルを削除(&D)..."},
      {0, nullptr},
      {57607, "印刷(&P)..."},
      {0, nullptr},
      {57665, "終了(&X)"}}},
    {"表示(&V)",
     {{16, "メニューバー(&B)"},
      {32806, "検索バー(&F)"},
      {32805, "並びバー(&S)"},
      {32807, "タグバー(&T)"},
      {59393, "ステータスバー(&U)"},
      {0, nullptr},
      {32831, "実行情報(&I)"},
      {32913, "ダウンロード情報(&D)"},
      {32961, "エクステンション(&E)"},
      {0, nullptr},
      {32800, "検索(&F)"},
      {32887, "並び指定(&O)"},
      {32884, "検索内容クリア(&C)"},
      {32877, "フィルタ一括解除(&R)"},
      {32911, "重複ファイル(&W)"},
      {0, nullptr},
      {111, "最小化(&N)"},
      {112, "最大化切り替え(&X)"}}},
    {"メディア(&M)",
     {{32780, "プレイヤーで開く(&O)"},
      {32964, "サムネイル位置から開く(&T)"},
      {32820, "prg"},
      {104, "開くプログラムの選択(&C)..."},
      {0, nullptr},
      {32778, "タグ編集(&E)..."},
      {32827, "タグ追加(&A)..."},
      {32922, "タグ削除(&R)..."},
      {32947, "タグコピー(&C)"},
      {32948, "タグ貼り付け(&V)"},
      {0, nullptr},
      {32775, "スコア＋１(&+)"},
      {32776, "スコア－１(&-)"},
      {0, nullptr},
      {32840, "等間隔サムネイル作成(&Q)"},
      {32773, "ランダムサムネイル作成(&M)"},
      {32837, "マニュアルサムネイル作成(&U)..."},
      {32924, "画像からサムネイル作成(&P)..."},
      {0, nullptr},
      {32774, "登録から削除(&D)..."},
      {32814, "ファイルを削除(&L)..."},
      {32847, "ファイル名前変更(&N)..."},
      {32902, "ファイルをコピー(&Y)..."},
      {32904, "ファイルを移動(&M)..."},
      {32779, "一つ上のフォルダを開く(&F)"},
      {0, nullptr},
      {32782, "プロパティ(&P)..."}}},
    {"スタイル(&Y)", {{110, "デフォルトスタイル"}, {32889, "style"}}},
    {"スキン(&S)", {{32802, "skin"}, {0, nullptr}, {32915, "スキンを探す(&F)..."}}},
    {"エクステンション(&E)", {{32959, "exte"}}},
    {"ツール(&T)",
     {{32803, "タグバー編集(&T)..."},
      {32812, "監視フォルダ編集(&E)..."},
      {32813, "監視フォルダ更新チェック(&C)"},
      {32845, "存在しないファイルを登録から削除(&R)..."},
      {32808, "全ファイルサムネイル再作成(&A)"},
      {32906, "全ファイルローマ字読み更新(&K)"},
      {0, nullptr},
      {32815, "情報をCSVに書き出す(&E)..."},
      {32816, "CSVから情報を取り込む(&I)..."},
      {0, nullptr},
      {32900, "キーカスタマイズ(&K)..."},
      {32809, "この管理ファイルだけの設定(&D)..."},
      {32801, "共通設定(&O)..."}}},
    {"ヘルプ(&H)",
     {{32818, "オンラインヘルプ(&H)"},
      {32835, "困ったとき(&T)"},
      {32817, "スキンマニュアル(&S)"},
      {32937, "コマンドラインオプション(&C)"},
      {0, nullptr},
      {32917, "タグレットを探す(&G)..."},
      {0, nullptr},
      {57664, "バージョン情報(&A)..."}}},
};

// A new placeholder row needs its id here too, or its raw text, such as "prg", shows in the menu.
// Until 32959 is replaced, the menu "エクステンション(&E)" has no visible item, while the style menu still
// shows 110.
bool IsPlaceholder(unsigned command)
{
    return command == 32820 || command == 32889 || command == 32802 || command == 32959;
}

}  // namespace

void BuildMainMenu(QMenuBar& bar, const std::function<QAction*(unsigned command, const char* text)>& actionFor)
{
    for (const Menu& menu : kMenus) {
        QMenu* popup = bar.addMenu(QString::fromUtf8(menu.title));
        for (const MenuItem& item : menu.items) {
            // Tested first because id 0 has no action and no text to pass on.
            if (item.command == 0) {
                popup->addSeparator();
                continue;
            }
            QAction* action = actionFor(item.command, item.text);
            popup->addAction(action);
            // Hidden rather than left out, so the action keeps its position in the menu. The
            // action is shared per command id, so hiding it hides it wherever else it is used.
            if (IsPlaceholder(item.command))
                action->setVisible(false);
        }
    }
}

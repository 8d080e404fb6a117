/*
 * Holds the fixed item lists of the text menus and makes the header line that shows the text they
 * act on. TextMenuItems returns references to lists that live until the program ends, so callers
 * need not copy them.
 */
#include "app/frame/TextMenu.h"

#include "shared/TextConvert.h"

#include <array>

namespace {

constexpr std::size_t kHeaderWidth = 20;

// The position in this array is the submenu number, so the order must match TextSubmenu; the empty
// third entry keeps FINDBOX at 3. Separators have a null text, so test the command before using
// it.
const std::array<std::vector<TextMenuItem>, 4> kTextMenus = {{
    // TEXTRANGE
    {{kTextMenuHeader, "ダミー"},
     {32852, "検索(&F)"},
     {0, nullptr},
     {32943, "検索条件に追加 - AND(&A)"},
     {32944, "検索条件に追加 - OR(&O)"},
     {32950, "検索条件に追加 - NOT(&N)"},
     {0, nullptr},
     {32862, "Googleで検索(&G)..."},
     {32953, "クリップボードにコピー(&C)"},
     {0, nullptr},
     {kTextMenuChooser, "タグバーに登録(&R)"}},
    // TAGBAR
    {{kTextMenuHeader, "ダミー"},
     {32875, "検索(&E)"},
     {0, nullptr},
     {32943, "検索条件に追加 - AND(&A)"},
     {32944, "検索条件に追加 - OR(&O)"},
     {32950, "検索条件に追加 - NOT(&N)"},
     {0, nullptr},
     {32872, "フィルタとして使用(&F)"},
     {0, nullptr},
     {32869, "タグとして選択ファイルに登録(&I)"},
     {32871, "タグとして選択ファイルから削除(&R)"},
     {0, nullptr},
     {32873, "タグバーから削除(&D)"},
     {32874, "内容編集(&P)..."}},
    // POSITION: its own command builds it.
    {},
    // FINDBOX
    {{kTextMenuHeader, "ダミー"},
     {32869, "タグとして選択ファイルに登録(&I)"},
     {32871, "タグとして選択ファイルから削除(&R)"},
     {0, nullptr},
     {32862, "Googleで検索(&G)..."},
     {32953, "クリップボードにコピー(&C)"},
     {0, nullptr},
     {kTextMenuChooser, "タグバーに登録(&R)"}},
}};

}  // namespace

const std::vector<TextMenuItem>& TextMenuItems(int submenu)
{
    static const std::vector<TextMenuItem> none;
    if (submenu < 0 || submenu >= static_cast<int>(kTextMenus.size()))
        return none;
    return kTextMenus[static_cast<std::size_t>(submenu)];
}

std::string TextMenuHeader(const std::string& text)
{
    if (DisplayWidth(text) <= kHeaderWidth)
        return text + "　を";
    std::size_t width = 0;
    std::size_t pos = 0;
    std::size_t cut = 0;
    while (pos < text.size()) {
        // The text is measured one whole character at a time, so the cut never splits a UTF-8
        // sequence.
        const std::size_t start = pos;
        NextUtf8Char(text, pos);
        width += DisplayWidth(std::string_view(text).substr(start, pos - start));
        if (width > kHeaderWidth)
            break;
        // Moved on just after a character has fitted. If every character counted 1, a text of 21
        // would be cut after the 20th.
        cut = pos;
    }
    return text.substr(0, cut) + "...　を";
}

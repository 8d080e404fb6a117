// The question the program asks before it uses the players, the folders outside
// its own folders and the tag-bar scripts a library file names, with the lines it
// lists.
#pragma once

#include <string>
#include <vector>

inline std::string ConsentQuestion(const std::vector<std::string>& lines)
{
    std::string text = "この管理ファイルは、次のプログラム、フォルダとスクリプトを使うように設定されています。\n\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text +
           "\n信頼できる管理ファイルであれば「はい」を選んでください。\n"
           "「いいえ」を選ぶと、開いている間はこれらのプログラムとスクリプトを実行せず、これらのフォルダの作成、監視、"
           "登録、書き込みと削除もしません。";
}

// The question the program asks before it uses the players and folders a library
// file names outside its own folders, with the lines it lists.
#pragma once

#include <string>
#include <vector>

inline std::string ConsentQuestion(const std::vector<std::string>& lines)
{
    std::string text = "この管理ファイルは、次のプログラムとフォルダを使うように設定されています。\n\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text +
           "\n信頼できる管理ファイルであれば「はい」を選んでください。\n"
           "「いいえ」を選ぶと、開いている間はこれらのプログラムを実行せず、これらのフォルダの作成、監視、登録、"
           "書き込みと削除もしません。";
}

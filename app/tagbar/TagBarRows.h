// The rows of table tagbar as the tag bar reads them, and what each row becomes:
// a group, a menu mirror, a folder shortcut or a tag button. The loaders, the
// add command and the editor share these; nothing here touches a widget.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CppSQLite3DB;

// One row of table tagbar; NULL texts read as empty, NULL numbers as 0.
struct TagBarRow {
    int itemId = 0;
    int parentId = 0;
    int orderId = 0;
    int groupId = 0;
    std::string title;
    std::string contents;
};

// What an item row (group_id 0) shows as.
enum class TagBarKind { Button, MenuMirror, ShellFolder };

// The menu mirrors' prefix: "$menu::" and the name of a part of the main menu.
inline constexpr std::string_view kTagBarMenuPrefix = "$menu::";

// The text of an item: its contents, or its title when the contents are empty.
std::string TagBarText(const std::string& title, const std::string& contents);
// The kind of an item row: a mirror when its text begins with "$menu::", a
// folder shortcut when `isFolder` (the caller's test of the text as a folder
// path, made outside the database lock), else a button.
TagBarKind ClassifyTagBarItem(const std::string& title, const std::string& contents, bool isFolder);
// Whether the text is a script: its first five bytes are "qz://". Scripts are
// never used as a filter, a tag or a search term.
bool IsScriptText(const std::string& text);

// Appends the rows whose parent_id is `parentId` to `rows`, in ascending
// item_id. Raises the wrapper's CppSQLite3Exception, and the rows read before
// the error stay in `rows`; the caller holds the database lock.
void ReadTagBarRows(CppSQLite3DB& db, int parentId, std::vector<TagBarRow>& rows);
// The rows of one level of the open library's table, read under the database
// lock; none without an application. A database error goes to the run log and
// the rows read before it are kept. The loaders and the editor make their
// controls after it, so that no folder test runs under the lock.
std::vector<TagBarRow> ReadTagBarLevel(int parentId);

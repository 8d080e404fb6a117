/*
 * Reads rows of the tagbar table and decides what each one shows as. ReadTagBarLevel() is the
 * entry that takes the lock and catches database errors; ReadTagBarRows() does neither and leaves
 * both to its caller. Classification works on strings alone, so it can run after the lock is
 * released.
 */
#include "app/tagbar/TagBarRows.h"

#include "library/db/CppSQLite3DB.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "shared/StreamOut.h"

std::string TagBarText(const std::string& title, const std::string& contents)
{
    return contents.empty() ? title : contents;
}

TagBarKind ClassifyTagBarItem(const std::string& title, const std::string& contents, bool isFolder)
{
    const std::string text = TagBarText(title, contents);
    // The prefix is tested before the folder flag, so "$menu::file" is a mirror whatever
    // `isFolder` says. A text shorter than the prefix just compares unequal.
    if (text.compare(0, kTagBarMenuPrefix.size(), kTagBarMenuPrefix) == 0)
        return TagBarKind::MenuMirror;
    if (isFolder)
        return TagBarKind::ShellFolder;
    return TagBarKind::Button;
}

bool IsScriptText(const std::string& text)
{
    return text.compare(0, 5, "qz://") == 0;
}

void ReadTagBarRows(CppSQLite3DB& db, int parentId, std::vector<TagBarRow>& rows)
{
    // The siblings in the order they were written: the editor writes them in
    // display order and a new button gets the next item_id.
    const std::string sql = parentId == 0 ? std::string("SELECT * FROM tagbar WHERE parent_id=0 ORDER BY item_id")
                                          : "SELECT * FROM tagbar WHERE parent_id = " + std::to_string(parentId) +
                                                " ORDER BY item_id";
    for (CppSQLite3Query query = db.ExecQuery(sql); !query.Eof(); query.NextRow()) {
        TagBarRow row;
        row.itemId = query.GetIntField("item_id");
        row.parentId = query.GetIntField("parent_id");
        row.orderId = query.GetIntField("order_id");
        row.groupId = query.GetIntField("group_id");
        row.title = query.GetStringField("title");
        row.contents = query.GetStringField("contents");
        // Each row is stored as soon as it is read, which is why an error further on leaves the
        // earlier ones in place.
        rows.push_back(std::move(row));
    }
}

std::vector<TagBarRow> ReadTagBarLevel(int parentId)
{
    std::vector<TagBarRow> rows;
    if (!HasApp())
        return rows;
    CQuazelApp& app = theApp();
    // Held until the function returns, also after an exception; the query inside ReadTagBarRows()
    // is gone by then, so it never outlives the lock.
    DatabaseLockGuard lock(app.m_dbLock);
    try {
        ReadTagBarRows(app.m_db, parentId, rows);
    } catch (const CppSQLite3Exception& e) {
        // The message is passed as an argument, so a percent sign in it is not read as a format.
        g_streamOut.Warning("%s", e.ErrorMessage().c_str());
    }
    return rows;
}

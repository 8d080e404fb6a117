#include "library/db/Schema.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "shared/StreamOut.h"
#include "platform/DatabaseLock.h"

#include <string>

namespace {

// The movie and bookmark tables share their thirty columns.
#define QZ_MOVIE_COLUMNS                                                                         \
    "(movie_id integer primary key not null, movie_name text not null default '', "             \
    "movie_path text not null default '', movie_length integer not null default 0, "            \
    "movie_size integer not null default 0, last_date datetime not null, "                      \
    "file_date datetime not null, regist_date datetime not null, "                              \
    "score integer not null default 0, view_count integer not null default 0, "                 \
    "hash text not null default '', container text not null default '', "                       \
    "video text not null default '', audio text not null default '', "                          \
    "extra text not null default '', title text not null default '', "                          \
    "artist text not null default '', album text not null default '', "                         \
    "grouping text not null default '', writer text not null default '', "                      \
    "genre text not null default '', track text not null default '', "                          \
    "camera text not null default '', create_time text not null default '', "                   \
    "kana text not null default '', roma text not null default '', "                            \
    "tag text not null default '', comment1 text not null default '', "                         \
    "comment2 text not null default '', comment3 text not null default '')"

const char* const kCreateTables[] = {
    "CREATE TABLE system (attr text primary key not null, value text not null)",
    "CREATE TABLE sysbin (attr text primary key not null, value blob not null)",
    "CREATE TABLE watch (dir text primary key not null, auto integer not null default 0, "
    "watch integer not null default 0, sub integer not null default 1)",
    "CREATE TABLE history (find_id integer primary key not null, find_text text not null, "
    "find_date datetime not null)",
    "CREATE TABLE findfact (find_text text primary key not null, find_count integer not null default 0, "
    "last_date datetime not null)",
    "CREATE TABLE movie " QZ_MOVIE_COLUMNS,
    "CREATE TABLE bookmark " QZ_MOVIE_COLUMNS,
    "CREATE TABLE tagbar (item_id integer primary key not null, parent_id integer not null default 0, "
    "order_id integer not null default 0, group_id integer not null default 0, "
    "title text not null default '', contents text not null default '')",
    "CREATE TABLE profile (skin text not null, key text not null, value text not null, "
    "primary key(skin, key))",
};

#undef QZ_MOVIE_COLUMNS

// Five top-level tag-bar buttons of five down to one black star, then the next
// tag-group number; 'inited' comes last so that it marks a complete set.
const char* const kFirstRows[] = {
    "insert into tagbar values(1,  0, 0, 0, '★★★★★', '')",
    "insert into tagbar values(2,  0, 1, 0, '★★★★', '')",
    "insert into tagbar values(3,  0, 2, 0, '★★★', '')",
    "insert into tagbar values(4,  0, 3, 0, '★★', '')",
    "insert into tagbar values(5,  0, 4, 0, '★', '')",
    "insert or ignore into system values('groupPos', '1')",
    "insert or ignore into system values('inited', '1')",
};

// Indexes for the lookups the registration job makes per file. They are only
// additions (older releases read and write the file as before). Each is partial
// with a condition every row meets, written word for word in the lookups: SQLite
// uses such an index only for a statement whose condition names it, so the
// searches keep their plans, a scan in row order and a stable sort, and rows of
// equal names or hashes stay in the order they have always had.
const std::string kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS movie_name_lookup ON movie(movie_name) WHERE " + std::string(kNameLookup),
    "CREATE INDEX IF NOT EXISTS movie_hash_lookup ON movie(hash) WHERE " + std::string(kHashLookup),
    "CREATE INDEX IF NOT EXISTS bookmark_name_lookup ON bookmark(movie_name) WHERE " + std::string(kNameLookup),
};

std::string VersionStatement()
{
    return "insert or ignore into system values('version', '" + std::to_string(kSchemaVersion) + "');";
}

} // namespace

bool CreateSchema()
{
    CQuazelApp& app = theApp();
    DatabaseLockGuard lock(app.m_dbLock);
    // A table that exists already makes its statement fail, as intended.
    for (const char* sql : kCreateTables)
        app.m_db.ExecDML(sql, false);

    // All or nothing: a file interrupted half-way would otherwise fail at its
    // tag-bar rows on every later open.
    bool inTransaction = false;
    try {
        app.m_db.ExecDML("BEGIN");
        inTransaction = true;
        const bool inited = !app.m_db.ExecQuery("SELECT value FROM system WHERE attr='inited'").Eof();
        if (!inited) {
            for (const char* sql : kFirstRows)
                app.m_db.ExecDML(sql);
        }
        app.m_db.ExecDML(VersionStatement());
        app.m_db.ExecDML("COMMIT");
        inTransaction = false;

        // The indexes cover columns that files of earlier versions get only from
        // their upgrade (hash from version 9): they are made once the file is at
        // this version, by the open that follows the upgrade.
        CppSQLite3Query version = app.m_db.ExecQuery("SELECT value FROM system WHERE attr='version'");
        if (!version.Eof() && version.GetIntField("value", 0) == kSchemaVersion) {
            version.Finalize();
            for (const std::string& sql : kCreateIndexes)
                app.m_db.ExecDML(sql);
        }
    } catch (const CppSQLite3Exception& e) {
        if (inTransaction)
            app.m_db.ExecDML("ROLLBACK", false);
        g_streamOut.Error("%s", e.ErrorMessage().c_str());
    }
    app.m_db.ExecDML("DROP VIEW tempView;", false);
    return true;
}

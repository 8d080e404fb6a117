#include "library/search/ResultTable.h"

#include "library/db/CppSQLite3DB.h"

#include <algorithm>
#include <string>

namespace {

int CountRows(CppSQLite3DB& db)
{
    return db.ExecQuery("SELECT COUNT(*) AS ct FROM tempTable;").GetIntField("ct");
}

// The ids in the table, in its order, with commas between them.
std::string WrittenIds(CppSQLite3DB& db)
{
    std::string ids;
    CppSQLite3Query query = db.ExecQuery("SELECT movie_id FROM tempTable ORDER BY rowid;");
    for (; !query.Eof(); query.NextRow()) {
        ids += ids.empty() ? "" : ",";
        ids += std::to_string(query.GetInt64Field("movie_id"));
    }
    return ids;
}

}  // namespace

void ResultTable::Fill(CppSQLite3DB& db, const std::string& query, bool everyMovie, int movieCount, int firstRows)
{
    m_rest.clear();
    m_writtenIds.clear();
    m_gaps.clear();
    m_indexed = true;   // until there is a table to index
    m_written = 0;
    m_hits = 0;
    // The index goes with the table.
    db.ExecDML("DROP TABLE tempTable;", false);
    // Written at once when the first rows would be most of them, or when the text
    // may hold more than one statement (a skin's raw order can): it is prepared
    // alone, so that nothing after its first statement runs.
    const bool deferRest = everyMovie && firstRows >= 0 && firstRows < movieCount
        && query.find(';') == std::string::npos;
    if (!deferRest) {
        db.ExecQuery("CREATE TEMPORARY TABLE tempTable AS " + query);
        m_indexed = false;
        m_written = m_hits = CountRows(db);
        return;
    }
    // The same statement with a LIMIT keeps the same order: SQLite's sorts keep
    // rows of equal keys in the order it reads them, limited or not.
    const std::string source = "SELECT * FROM (" + query + ")";
    db.ExecQuery("CREATE TEMPORARY TABLE tempTable AS " + source + " LIMIT " + std::to_string(firstRows));
    m_indexed = false;
    m_hits = movieCount;
    // The rest is the statement's rows without those written, in its order; an
    // order that is not repeatable (random()) stays a permutation of the hits.
    // The ids are listed, not read from the table: a statement that reads the
    // table it writes would first copy all its rows aside.
    m_writtenIds = WrittenIds(db);
    m_written = CountRows(db);
    m_rest = "INSERT INTO tempTable " + source;
    if (!m_writtenIds.empty())
        m_rest += " WHERE movie_id NOT IN (" + m_writtenIds + ")";
}

bool ResultTable::Complete(CppSQLite3DB& db)
{
    bool wrote = false;
    if (!m_rest.empty()) {
        const std::string rest = std::move(m_rest);
        m_rest.clear();
        // Only into the rows it belongs to: a table written since by someone else
        // stays as it is, and gets no index either.
        if (WrittenIds(db) != m_writtenIds) {
            m_indexed = true;
            return false;
        }
        // The new rows take the rowids after the last row left: gaps past it are
        // filled by them.
        const int last = db.ExecQuery("SELECT MAX(rowid) AS last FROM tempTable;").GetIntField("last");
        m_gaps.erase(std::upper_bound(m_gaps.begin(), m_gaps.end(), last), m_gaps.end());
        db.ExecQuery(rest);
        m_written = m_hits = CountRows(db);
        wrote = true;
    }
    if (!m_indexed) {
        // Tried once: a table that cannot be indexed is still read, only slower.
        m_indexed = true;
        db.ExecDML("CREATE INDEX temp.tempTableMovie ON tempTable (movie_id);");
    }
    return wrote;
}

int ResultTable::RemoveHit(CppSQLite3DB& db, int movieId)
{
    // Before the first search there is no table.
    if (db.ExecQuery("SELECT 1 FROM sqlite_temp_master WHERE name = 'tempTable';").Eof())
        return -1;
    const std::string id = std::to_string(movieId);
    CppSQLite3Query query = db.ExecQuery("SELECT rowid FROM tempTable WHERE movie_id = " + id + " LIMIT 1;");
    if (query.Eof()) {
        query.Finalize();
        // A search that lists every movie counts the movies it has not written.
        if (!m_rest.empty() && !db.ExecQuery("SELECT 1 FROM movie WHERE movie_id = " + id + ";").Eof())
            m_hits = std::max(m_hits - 1, m_written);
        return -1;
    }
    const int rowid = query.GetIntField("rowid");
    query.Finalize();
    db.ExecDML("DELETE FROM tempTable WHERE rowid = " + std::to_string(rowid) + ";");
    // The later rows keep their rowids: their positions count past the gap.
    const int position = PositionOf(rowid);
    m_gaps.insert(std::lower_bound(m_gaps.begin(), m_gaps.end(), rowid), rowid);
    --m_written;
    m_hits = std::max(m_hits - 1, 0);
    // The rest is still written after exactly these rows.
    if (!m_writtenIds.empty()) {
        const std::string list = "," + m_writtenIds + ",";
        const std::size_t at = list.find("," + id + ",");
        if (at != std::string::npos) {
            const std::string shorter = list.substr(0, at) + list.substr(at + id.size() + 1);
            m_writtenIds = shorter.size() > 2 ? shorter.substr(1, shorter.size() - 2) : std::string();
        }
    }
    return position;
}

int ResultTable::RowidAt(int position) const
{
    // Every gap at or before the row moves it one rowid on. The gaps are rising
    // and distinct, so gap i lies at or before the row at `position` exactly
    // when gap - i <= position + 1, which holds for a first run of the gaps.
    std::vector<int>::size_type skipped = 0, end = m_gaps.size();
    while (skipped < end) {
        const auto middle = skipped + (end - skipped) / 2;
        if (m_gaps[middle] - static_cast<int>(middle) <= position + 1)
            skipped = middle + 1;
        else
            end = middle;
    }
    return position + 1 + static_cast<int>(skipped);
}

int ResultTable::PositionOf(int rowid) const
{
    const auto before = std::lower_bound(m_gaps.begin(), m_gaps.end(), rowid) - m_gaps.begin();
    return rowid - 1 - static_cast<int>(before);
}

std::string ResultTable::PageQuery(int first, int count) const
{
    return "SELECT m.* FROM (SELECT movie_id FROM tempTable WHERE rowid >= " + std::to_string(RowidAt(first))
           + " ORDER BY rowid LIMIT " + std::to_string(count)
           + ") AS t LEFT OUTER JOIN movie AS m ON t.movie_id = m.movie_id;";
}

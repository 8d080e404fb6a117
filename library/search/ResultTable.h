// The main view's result list in the connection's temporary table "tempTable":
// the columns of a search statement (BuildSearchQuery with "movie_id"), one row
// per hit in the statement's order, rowids rising with the order. Nothing else
// writes the table. A hit taken out of the result leaves a gap in the rowids
// instead of renumbering every later row; the table keeps the gaps in memory,
// and positions (0 is the first hit) are counted past them.
//
// A search without a condition lists every movie, and sorting all of them before
// the first page appears costs several times what the page itself does. Such a
// search writes the rows up to the page the view shows first with the same
// statement limited to them (SQLite then keeps only that many rows while it
// sorts), and the rest, in the same order, when Complete is called: by the view
// once that page is shown, or by any reader that needs more rows. Complete also
// indexes the table by movie, so that finding a movie's row does not read them all.
#pragma once

#include <string>
#include <vector>

class CppSQLite3DB;

class ResultTable {
public:
    // Drops the old table and writes the new one from `query`; the caller holds
    // the database lock. With `everyMovie` (the statement has no condition) the
    // hits are the library's `movieCount` movies and only the first `firstRows`
    // are written now (none are left for later when `firstRows` is negative).
    // Errors raise CppSQLite3Exception, and leave no rows for later.
    void Fill(CppSQLite3DB& db, const std::string& query, bool everyMovie, int movieCount, int firstRows);

    // Writes the rows Fill left for later, in their order after the ones written,
    // and counts the hits again (the library may have changed meanwhile); then
    // indexes the table by movie when it is not yet. True when it wrote rows;
    // false when none were left, or when the table no longer holds the rows Fill
    // wrote (nothing is written then, and none are left). Errors raise
    // CppSQLite3Exception.
    bool Complete(CppSQLite3DB& db);

    // Takes a movie that leaves the library out of the result, before its row in
    // "movie" goes: its row leaves the table and the rows after it move up one
    // place. Gives the position it had (0 is the first), or -1 when the table has
    // no row of it; a hit that is not written yet is only no longer counted. Its
    // cost does not grow with the result once Complete has run. Errors raise
    // CppSQLite3Exception.
    int RemoveHit(CppSQLite3DB& db, int movieId);

    // Whether rows are left for later, whether nothing is (rows and index), and
    // how many rows the table holds.
    bool IsComplete() const { return m_rest.empty(); }
    bool IsFinished() const { return m_rest.empty() && m_indexed; }
    int WrittenRows() const { return m_written; }
    int HitCount() const { return m_hits; }

    // The rowid of the row at `position` (0 is the first hit); positions before
    // the first give 0 or less, those past the last a rowid no row has.
    int RowidAt(int position) const;
    // The position of the row with `rowid`, which the table holds.
    int PositionOf(int rowid) const;

    // The statement that reads `count` hits from position `first` (0 is the first
    // hit) with every column of their movies, in the result's order. The positions
    // are taken from the table before the join, so a page costs the same wherever
    // it lies in the list.
    std::string PageQuery(int first, int count) const;

private:
    std::string m_rest;        // the statement that writes the rest, empty when none is left
    std::string m_writtenIds;  // the ids Fill wrote, in order, with commas between them
    std::vector<int> m_gaps;   // the rowids of removed hits, rising
    bool m_indexed = false;    // the index by movie is made (or was tried and failed)
    int m_written = 0;
    int m_hits = 0;
};

// The tables of a management file and the rows a new one starts with. The
// document calls CreateSchema each time it creates or opens a management file.
#pragma once

#include <string_view>

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 10;

// The conditions of the indexes on names and on hashes. A lookup that should use
// one puts its condition before its own, word for word ("WHERE movie_name >= ''
// AND movie_name = ..."); every row meets it, so the rows found stay the same.
inline constexpr std::string_view kNameLookup = "movie_name >= ''";
inline constexpr std::string_view kHashLookup = "hash >= ''";

// Creates the tables that are missing and, in one transaction, writes the first
// rows of a file that has never been initialised and the version row; then,
// when the file is at the current version, the indexes that are missing (a file
// of an earlier version gets them from the open after its upgrade).
// Runs with the file open in theApp().m_db and the database lock not held; a
// database error goes to the run log and the result is still true.
bool CreateSchema();

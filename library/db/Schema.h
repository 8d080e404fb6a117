// The tables of a management file and the rows a new one starts with. The
// document calls CreateSchema each time it creates or opens a management file.
#pragma once

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 10;

// Creates the tables that are missing and, in a file that has never been
// initialised, writes the first rows and the version row in one transaction.
// Runs with the file open in theApp().m_db and the database lock not held; a
// database error goes to the run log and the result is still true.
bool CreateSchema();

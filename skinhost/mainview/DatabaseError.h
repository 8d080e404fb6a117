// How the script commands report a failed statement: the wrapper's message on
// standard output and in the run log; the command then goes on.
#pragma once

class CppSQLite3Exception;

void ReportDatabaseError(const CppSQLite3Exception& e);
// The wrapper's message on standard output only: the result list's loads,
// which go on with the rows they have.
void PrintDatabaseError(const CppSQLite3Exception& e);

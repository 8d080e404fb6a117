// How the script commands report a failed statement: the wrapper's message on
// standard output and in the run log; the command then goes on.
#pragma once

class CppSQLite3Exception;

void ReportDatabaseError(const CppSQLite3Exception& e);

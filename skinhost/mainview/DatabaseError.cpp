/*
 * Prints the wrapper's message on standard output and flushes it at once; ReportDatabaseError also
 * hands it to the run log.
 */
#include "skinhost/mainview/DatabaseError.h"

#include "library/db/CppSQLite3Exception.h"
#include "shared/StreamOut.h"

#include <cstdio>

void ReportDatabaseError(const CppSQLite3Exception& e)
{
    std::printf("%s\n", e.ErrorMessage().c_str());
    std::fflush(stdout);
    g_streamOut.Error("%s", e.ErrorMessage().c_str());
}

void PrintDatabaseError(const CppSQLite3Exception& e)
{
    std::printf("%s\n", e.ErrorMessage().c_str());
    std::fflush(stdout);
}

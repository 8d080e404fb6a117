/*
 * Builds zip files for tests by handing a fixed Python script the archive path and the caller's
 * add(...) calls, which it runs with exec.
 */
#include "tests/library/ZipMaker.h"

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

// Clearing 0x800 in the flags keeps a code page 932 name from being marked as UTF-8.
constexpr const char* kMaker = R"PY(
import sys, zipfile

class Cp932Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp932'), self.flag_bits & ~0x800

def add(name, data=b'', date=(2021, 3, 4, 5, 6, 8), link=False, cp932=False):
    info = (Cp932Info if cp932 else zipfile.ZipInfo)(name, date_time=date)
    if link:
        info.create_system = 3
        info.external_attr = 0o120777 << 16
    elif name.endswith('/'):
        info.external_attr = (0o40755 << 16) | 0x10
    z.writestr(info, data)

with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    exec(sys.argv[2])
)PY";

}  // namespace

std::string MakeTestZip(const std::string& path, const std::string& entries)
{
    // After -c, path becomes sys.argv[1] and entries sys.argv[2].
    const ChildResult made = RunChild({"/usr/bin/python3", "-c", kMaker, path, entries});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

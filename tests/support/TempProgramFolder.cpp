/*
 * Copies the built program folder into a temporary one and points QUAZEL_HOME there. The
 * destructor restores the variable before m_dir removes the copy.
 */
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string BuiltProgramFolder() { return QZ_BUILD_PROGRAM_DIR; }
std::string SourceFolder() { return QZ_SOURCE_DIR; }

TempProgramFolder::TempProgramFolder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(BuiltProgramFolder(), m_dir.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    EXPECT_FALSE(ec) << "copying the program folder: " << ec.message();
    // Whether the variable existed is kept apart from its value, because empty and unset are
    // restored differently.
    if (const char* old = std::getenv("QUAZEL_HOME")) {
        m_hadHome = true;
        m_oldHome = old;
    }
    ::setenv("QUAZEL_HOME", m_dir.path().c_str(), 1);
}

TempProgramFolder::~TempProgramFolder()
{
    if (m_hadHome)
        ::setenv("QUAZEL_HOME", m_oldHome.c_str(), 1);
    else
        ::unsetenv("QUAZEL_HOME");
}

// A private copy of the built program folder with QUAZEL_HOME pointing at it, so
// a test can change settings, skins and INI files without touching the build.
#pragma once

#include "tests/support/TempDir.h"

#include <string>

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    // The copy, ending in "/".
    std::string path() const { return m_dir.path() + "/"; }

private:
    TempDir m_dir;
    std::string m_oldHome;
    bool m_hadHome = false;
};

// The program folder the build assembled (build-test/Quazel/), ending in "/".
std::string BuiltProgramFolder();
// The checkout's root folder, ending in "/".
std::string SourceFolder();

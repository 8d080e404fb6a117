// Folders of media fixtures beside the built program folder, each made once by
// a script of the checkout. The build makes them ahead of the tests (see
// qz_test_fixture_folder in tests/CMakeLists.txt); a test whose folder is
// missing, after a build of its test program alone, makes it itself, under a
// lock, since tests run in parallel.
#pragma once

#include <string>
#include <vector>

// The folder `name` (ending in "/"), made when it lacks its ".complete" mark
// by `maker` with the folder appended as its last argument; a failing maker
// fails the calling test.
std::string MadeFixtureFolder(const std::string& name, const std::vector<std::string>& maker);

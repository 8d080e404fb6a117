// Zip files for the package and extraction tests, written by Python's zipfile
// from "add(...)" calls: add(name, data=b'', date=(y, m, d, H, M, S),
// link=False, cp932=False). A name ending in "/" is a folder; link makes a
// symbolic link whose target is the data; cp932 stores the name in code page
// 932 without the UTF-8 flag, as older packers wrote it.
#pragma once

#include <string>

// Writes the zip file `path` from `entries` and returns `path`; a failure of
// the maker fails the calling test.
std::string MakeTestZip(const std::string& path, const std::string& entries);

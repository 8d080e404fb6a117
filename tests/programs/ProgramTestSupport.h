// Helpers for the tests of the stand-in programs: running them from the built
// program folder, the media they read (made once per run with ffmpeg) and
// looking into the folders they write.
#pragma once

#include "tests/support/ChildProcess.h"

#include <string>
#include <vector>

// Runs a program of the built program folder with the arguments.
ChildResult RunProgram(const std::string& name, const std::vector<std::string>& args);

// Runs ffmpeg (quietly, replacing outputs) with the arguments; true on exit 0.
bool Ffmpeg(const std::vector<std::string>& args);
// Runs python3 with a script and its arguments; true on exit 0.
bool Python(const std::string& script, const std::vector<std::string>& args);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// A 60-second 320×180 H.264 clip of six 10-second solid colours in the order
// of SixColours(); made once per test run.
const std::string& SixColourClip();
// The colours of the clip's segments as RGB.
struct Rgb {
    int r, g, b;
};
const std::vector<Rgb>& SixColours();

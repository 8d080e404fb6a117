// The [Option] settings the option dialog edits, with their defaults, and their
// reading from and writing to "Quazel.ini". Reading a missing or unreadable file
// gives every default; a time-out or preload below 1 reads as its default.
#pragma once

#include <array>
#include <string>

class CQuazelApp;

struct OptionValues {
    bool associated = false;   // ".qz" opens in Quazel; not a key of the file
    bool autoOpen = true;
    bool autoStyle = false;
    bool autoTray = false;
    bool minTray = false;
    bool useGesture = true;
    bool checkConflict = true;
    bool autoScore = true;
    int timeout = 60;
    int mru = 10;
    int preLoad = 1;
    // Programs 0 (the main player) to 5; the title of program 0 is not used.
    std::array<std::string, 6> titles;
    std::array<std::string, 6> programs;
    std::array<std::string, 6> params;
    std::string ignoreDrive = "A B";
    std::string forceDrive;
};

// Every key of the dialog; `associated` stays false.
OptionValues ReadOptionValues(const CQuazelApp& app);
// Writes the keys in the dialog's order: AutoOpen, AutoStyle, MRU, Timeout, MinTray,
// AutoTray, UseGesture, CheckConflict, AutoScore, PreLoad, IgnoreDrive, ForceDrive,
// Program0, Param0, then Title, Program and Param of 1 to 5. Every key is tried;
// false when any could not be written.
bool WriteOptionValues(CQuazelApp& app, const OptionValues& values);

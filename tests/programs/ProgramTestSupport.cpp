/*
 * Starts child processes for the tests and prepares what they share. The three runners put a
 * program and its fixed options before the caller's arguments and hand the list to RunChild. The
 * clip is built through Ffmpeg on first use and then kept, so later callers get the same path.
 */
#include "tests/programs/ProgramTestSupport.h"

#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <dirent.h>

#include <algorithm>

ChildResult RunProgram(const std::string& name, const std::vector<std::string>& args)
{
    // The name is appended without a separator, so the folder string has to end with a slash.
    std::vector<std::string> argv{BuiltProgramFolder() + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv);
}

bool Ffmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv).exitCode == 0;
}

bool Python(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv).exitCode == 0;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, just like an empty one.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<Rgb>& SixColours()
{
    static const std::vector<Rgb> colours{{255, 0, 0}, {0, 255, 0},   {0, 0, 255},
                                          {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    return colours;
}

const std::string& SixColourClip()
{
    static TempDir dir;  // lives until the test program ends
    static const std::string path = [] {
        // Keep this order equal to SixColours(); "lime" is the full green 0, 255, 0.
        const char* names[] = {"red", "lime", "blue", "yellow", "magenta", "cyan"};
        std::vector<std::string> args;
        for (const char* name : names) {
            args.insert(args.end(), {"-f", "lavfi", "-i", std::string("color=c=") + name + ":s=320x180:d=10:r=25"});
        }
        const std::string out = dir.file("six.mp4");
        args.insert(args.end(), {"-filter_complex", "[0][1][2][3][4][5]concat=n=6:v=1:a=0", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", out});
        // A failure is kept as well: later calls return the empty path without another try.
        return Ffmpeg(args) ? out : std::string();
    }();
    return path;
}

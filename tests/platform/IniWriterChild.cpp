// A second program writing the settings file, for the test that two instances
// writing at once keep each other's keys.
// Usage: qz_ini_writer <file> <section> <key prefix> <count>
#include "platform/IniProfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: qz_ini_writer <file> <section> <key prefix> <count>\n");
        return 2;
    }
    IniProfile profile(argv[1]);
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        if (!profile.WriteProfileInt(argv[2], std::string(argv[3]) + std::to_string(i), i)) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}

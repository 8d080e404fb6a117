// Shows one file in the file manager as the program does, for the tests that run
// it on a bus of their own. Usage: qz_show_file <path>
#include "platform/FileManager.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_show_file <path>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    return ShowFileInFolder(argv[1]) ? 0 : 1;
}

// Entry point of Quazel. The main window is not built yet: the program reports
// its version and program folder and ends.
#include "platform/PlatformInit.h"
#include "shared/ProgramFolder.h"
#include "skinhost/BridgeSchemeHandler.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main()
{
    // Both must happen before the application object exists.
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    IgnoreBrokenPipes();
    const std::string problem = CheckProgramFolderOverride();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    std::string folder;
    if (!GetProgramFolder(true, folder)) {
        std::fprintf(stderr, "プログラムのフォルダを取得できませんでした。\n");
        return 1;
    }
    std::printf("Quazel %s\n%s\n", QZ_VERSION, folder.c_str());
    std::printf("メインウィンドウはまだありません。\n");
    return 0;
}

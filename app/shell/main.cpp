// Entry point of Quazel: makes the global objects, runs the start-up, the event
// loop and the exit, and frees the objects again in the reverse order.
#include "app/shell/GlobalObjects.h"
#include "app/frame/IconRegistry.h"
#include "app/frame/MainFrame.h"
#include "app/shell/QuazelShell.h"
#include "platform/PlatformInit.h"
#include "platform/SessionEnd.h"
#include "platform/TerminationSignals.h"
#include "shared/ProgramFolder.h"
#include "skinhost/bridge/BridgeSchemeHandler.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Both must happen before the application object exists.
    CBridgeSchemeHandler::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    IgnoreBrokenPipes();
    QuietEngineContextLog();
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

    // The preview player is built on Qt Multimedia's GStreamer back end.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication qapp(argc, argv);
    CIconRegistry::UseFallbackTheme();
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();
    if (!qtTexts)
        std::fprintf(stderr, "Qt の日本語の翻訳を読み込めませんでした。Qt のダイアログは英語で表示されます。\n");
    // Qt has taken its own options out of argv.
    const std::vector<std::string> args(argv + 1, argv + argc);

    CGlobalObjects globals(folder);
    int code = 0;
    {
        CQuazelShell shell;
        // A session that ends closes the window the normal way, once the boxes
        // open in front of it have been answered as their close buttons would.
        CSessionEnd end([&shell] { return shell.IsFrameOpen(); },
                        [&shell] {
                            if (shell.IsFrameOpen())
                                shell.GetFrame()->close();
                            else if (shell.GetFrame() == nullptr)
                                // Before the window exists only a start-up dialog's
                                // loop runs, where quit() does nothing: exit() ends
                                // that loop and every later one, so the start-up
                                // ends as if cancelled.
                                QCoreApplication::exit(0);
                        });
        CTerminationSignals termination([&end] { end.Request(); });
        if (shell.InitInstance(args)) {
            // A signal during the start-up leaves the window closed the normal way
            // instead of running the event loop, which would forget it.
            if (end.IsRequested()) {
                if (shell.IsFrameOpen())
                    shell.GetFrame()->close();
            } else {
                QTimer::singleShot(0, &end, [&end] { end.MainLoopRuns(); });
                code = qapp.exec();
            }
        }
        shell.DestroyFrame();
        const int exitCode = shell.ExitInstance();
        if (code == 0)
            code = exitCode;
    }
    return code;
}

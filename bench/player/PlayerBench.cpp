// Times the preview player from opening a video at a start second to its first
// frame on the screen (offscreen, no sound device needed), over several runs.
// Prints one line per run and the median in seconds:
//
//   bench_player VIDEO [START_SECOND] [RUNS]
#include "app/player/DlgPlayer.h"
#include "library/document/QuazelApp.h"
#include "platform/QtPreviewEngine.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_player VIDEO [START_SECOND] [RUNS]\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication qapp(argc, argv);
    const std::string video = argv[1];
    const int start = argc > 2 ? std::atoi(argv[2]) : 30;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    // The player keeps its volume in the settings file of a program folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quazel-bench-player";
    std::filesystem::create_directories(folder);
    CQuazelApp app(folder.string() + "/");

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        CDlgPlayer player(std::make_unique<QtPreviewEngine>());
        player.m_videoRect = QRect(100, 100, 320, 180);
        player.m_filePath = video;
        player.m_startSecond = start;
        QElapsedTimer timer;
        double shownAfter = -1;
        std::int64_t shownAt = -1;
        QObject::connect(&player, &CDlgPlayer::frameShown, &player, [&] {
            if (shownAfter < 0) {
                shownAfter = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                shownAt = player.ShownFrameStartUs();
                player.reject();
            }
        });
        timer.start();
        player.exec();
        if (shownAfter < 0) {
            std::fprintf(stderr, "no frame was shown\n");
            return 1;
        }
        std::printf("run %d: first frame (at %.3f s) after %.3f s\n", run + 1, static_cast<double>(shownAt) / 1e6,
                    shownAfter);
        seconds.push_back(shownAfter);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.6f\n", seconds[seconds.size() / 2]);
    std::filesystem::remove_all(folder);
    return 0;
}

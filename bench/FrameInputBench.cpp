// Two costs of the main window's input handling, each against its floor in the
// same run:
// - the gesture filter: synthetic mouse moves delivered to a widget of the frame
//   with the application's gesture filter attached, against the same moves
//   without it (ns per move);
// - the skin menu with 60 skin folders: from aboutToShow to a filled menu,
//   against a QMenu filled with 60 fixed actions.
// Runs offscreen. Measure in a Release folder configured without QZ_SANITIZE.
//
// Usage: bench_frameinput [MOVES] [ROUNDS]
#include "app/frame/MainFrame.h"
#include "app/frame/SkinMenu.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSkins = 60;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds per move of `moves` mouse moves with the right button held.
double TimeMoves(QWidget& target, int moves)
{
    const auto start = Clock::now();
    for (int i = 0; i < moves; ++i) {
        const QPointF at(10 + i % 50, 10);
        QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / moves;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int moves = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;

    QTemporaryDir temp;
    const std::string dir = temp.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(dir + "bench.qz") || !CreateSchema()) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    for (int i = 0; i < kSkins; ++i) {
        const std::string name = "skin" + std::to_string(100 + i);
        std::filesystem::create_directories(dir + "skin/" + name);
        std::ofstream(dir + "skin/" + name + "/" + name + ".htm") << "<html></html>";
    }

    CMainFrame frame;
    frame.resize(800, 600);
    frame.show();
    QWidget* target = frame.centralWidget();
    target->setMouseTracking(true);

    std::vector<double> without, with;
    for (int i = 0; i < rounds; ++i)
        without.push_back(TimeMoves(*target, moves));
    frame.AttachGestures();
    for (int i = 0; i < rounds; ++i)
        with.push_back(TimeMoves(*target, moves));

    QMenu* skins = nullptr;
    for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>()) {
        if (menu->findChild<CSkinMenu*>() != nullptr)
            skins = menu;
    }
    if (skins == nullptr) {
        std::fprintf(stderr, "no skin menu\n");
        return 1;
    }
    std::vector<double> filled, fixed;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        emit skins->aboutToShow();
        filled.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (skins->findChild<CSkinMenu*>()->Items().size() != kSkins) {
        std::fprintf(stderr, "the menu lists %zu skins\n", skins->findChild<CSkinMenu*>()->Items().size());
        return 1;
    }
    for (int i = 0; i < rounds; ++i) {
        QMenu plain;
        const auto start = Clock::now();
        for (int n = 0; n < kSkins; ++n)
            plain.addAction(QString("skin%1").arg(100 + n));
        fixed.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    std::printf("mouse moves: %d per round, rounds: %d\n", moves, rounds);
    std::printf("moves without the gesture filter: %8.1f ns (median)\n", Median(without));
    std::printf("moves with the gesture filter:    %8.1f ns (median)\n", Median(with));
    std::printf("skin menu, %d folders, filled:    %8.3f ms (median)\n", kSkins, Median(filled));
    std::printf("QMenu of %d fixed actions:        %8.3f ms (median)\n", kSkins, Median(fixed));
    return 0;
}

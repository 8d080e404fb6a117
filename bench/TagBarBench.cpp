// The tag bar's reload over 1,000 rows of table tagbar: 50 groups of 18 buttons
// and 50 buttons on the tag bar itself. The floor is the same controls built
// into plain tool bars and menus in the same run, without the database: 100
// actions on the tag bar, and for each group a tool bar and a menu of 18
// actions each. Both are timed as the median of several rounds; the ratio says
// what reading the table, the folder tests and our control classes cost.
// Runs offscreen. Measure in a Release folder configured without QZ_SANITIZE.
//
// Usage: bench_tagbar [ROUNDS]
#include "app/frame/MainFrame.h"
#include "library/db/CppSQLite3DB.h"
#include "library/db/Schema.h"
#include "library/document/QuazelApp.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGroups = 50;
constexpr int kButtonsPerGroup = 18;
constexpr int kTopButtons = 50;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void FillTable(CppSQLite3DB& db)
{
    db.ExecDML("BEGIN");
    db.ExecDML("DELETE FROM tagbar");
    int order = 0;
    for (int i = 0; i < kTopButtons; ++i)
        db.ExecDML("INSERT INTO tagbar(parent_id, order_id, title) VALUES(0, " + std::to_string(order++) +
                   ", 'タグ" + std::to_string(i) + "')");
    for (int g = 1; g <= kGroups; ++g) {
        db.ExecDML("INSERT INTO tagbar(parent_id, order_id, group_id, title) VALUES(0, " + std::to_string(order++) +
                   ", " + std::to_string(g) + ", 'グループ" + std::to_string(g) + "')");
        for (int i = 0; i < kButtonsPerGroup; ++i)
            db.ExecDML("INSERT INTO tagbar(parent_id, order_id, title, contents) SELECT MAX(item_id), " +
                       std::to_string(i) + ", 'ボタン" + std::to_string(i) + "', '' FROM tagbar WHERE group_id = " +
                       std::to_string(g));
    }
    db.ExecDML("COMMIT");
}

// The floor: the same bars, menus and actions, made directly.
void BuildPlain(QMainWindow& window, QToolBar& tagBar, std::vector<QToolBar*>& groupBars)
{
    for (QToolBar* bar : groupBars) {
        window.removeToolBar(bar);
        bar->deleteLater();
    }
    groupBars.clear();
    for (QAction* action : tagBar.actions()) {
        tagBar.removeAction(action);
        action->deleteLater();
    }
    const QIcon icon = QIcon();
    for (int i = 0; i < kTopButtons; ++i)
        tagBar.addAction(new QAction(QString("タグ%1").arg(i), &tagBar));
    for (int g = 1; g <= kGroups; ++g) {
        auto* bar = new QToolBar(QString("グループ%1").arg(g), &window);
        bar->setObjectName(QString::number(6000 + g));
        window.addToolBar(Qt::TopToolBarArea, bar);
        auto* menu = new QMenu(&tagBar);
        for (int i = 0; i < kButtonsPerGroup; ++i) {
            bar->addAction(new QAction(icon, QString("ボタン%1").arg(i), bar));
            menu->addAction(new QAction(icon, QString("ボタン%1").arg(i), menu));
        }
        auto* popup = new QAction(QString("グループ%1").arg(g), &tagBar);
        popup->setMenu(menu);
        tagBar.addAction(popup);
        if (auto* button = qobject_cast<QToolButton*>(tagBar.widgetForAction(popup)))
            button->setPopupMode(QToolButton::InstantPopup);
        bar->hide();
        groupBars.push_back(bar);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir temp;
    const std::string dir = temp.path().toStdString() + "/";
    setenv("QUAZEL_HOME", dir.c_str(), 1);
    CQuazelApp quazel(dir);
    if (!quazel.OpenDatabase(dir + "bench.qz") || !CreateSchema()) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    FillTable(quazel.m_db);

    std::vector<double> reload;
    std::vector<double> plain;
    {
        CMainFrame frame;
        frame.ReloadCommandBars();   // warm-up: icons, fonts, styles
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            frame.ReloadCommandBars();
            reload.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (frame.GetTagBars().size() != kGroups + 1) {
            std::fprintf(stderr, "the reload made %zu bars\n", frame.GetTagBars().size());
            return 1;
        }
    }
    {
        QMainWindow window;
        auto* tagBar = new QToolBar("タグバー", &window);
        window.addToolBar(tagBar);
        std::vector<QToolBar*> groupBars;
        BuildPlain(window, *tagBar, groupBars);
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            BuildPlain(window, *tagBar, groupBars);
            plain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    const double r = Median(reload);
    const double p = Median(plain);
    std::printf("rows: %d (%d groups of %d buttons, %d buttons on the tag bar), rounds: %d\n",
                kTopButtons + kGroups * (kButtonsPerGroup + 1), kGroups, kButtonsPerGroup, kTopButtons, rounds);
    std::printf("ReloadCommandBars:          %8.2f ms (median)\n", r);
    std::printf("plain bars and menus:       %8.2f ms (median)\n", p);
    std::printf("ratio:                      %8.2f\n", p > 0 ? r / p : 0.0);
    return 0;
}

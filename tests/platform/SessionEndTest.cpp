// The end the session asks for, with boxes, dialogs and menus open: each is
// answered as its close button would answer it, the code that waited on it runs
// on, questions asked afterwards are answered unshown, and the window closes
// only once that code is back in the main loop.
#include "platform/MessageBoxPrompt.h"
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Far beyond what a busy machine needs: a fault ends the loop instead of the run.
constexpr int kLoopLimitMs = 60000;

class SessionEndTest : public ::testing::Test {
protected:
    SessionEndTest()
        : m_end([this] { return m_windowOpen; },
                [this] {
                    m_steps.push_back("closed");
                    m_windowOpen = false;
                    m_main.quit();
                })
    {
    }
    ~SessionEndTest() override { PromptService::SetEnding(false); }

    // Runs `work` in a main loop of its own, as the program's runs.
    void RunMainLoop(std::function<void()> work)
    {
        QTimer::singleShot(0, &m_main, [this, work] {
            m_end.MainLoopRuns();
            work();
        });
        QTimer::singleShot(kLoopLimitMs, &m_main, [this] {
            m_steps.push_back("limit");
            m_main.quit();
        });
        m_main.exec();
    }
    // Asks for the end from inside the loop of the first window of type T that
    // shows, as a signal arriving then does.
    template <class T>
    void RequestWhenShown()
    {
        auto* poll = new QTimer(&m_main);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            QWidget* shown = QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget()
                                                                           : QApplication::activeModalWidget();
            if (qobject_cast<T*>(shown) == nullptr)
                return;
            poll->deleteLater();
            poll->stop();
            m_end.Request();
        });
        poll->start(1);
    }

    bool m_windowOpen = true;
    std::vector<std::string> m_steps;
    QEventLoop m_main;
    CSessionEnd m_end;
};

TEST_F(SessionEndTest, AnOpenBoxIsAnsweredAsItsCloseButtonAndTheWindowClosesAfterItsCode)
{
    MessageBoxPrompt prompt;
    RequestWhenShown<QMessageBox>();
    RunMainLoop([&] {
        const int answer =
            prompt.Ask("重複と思われるファイルを 1個 検出しました。", "", PromptIcon::Information, PromptButtons::OkCancel);
        m_steps.push_back("answered " + std::to_string(answer));
        // Asked once the end has begun: answered at once, nothing shown.
        const int next = prompt.Ask("続けますか？", "", PromptIcon::Question, PromptButtons::YesNo);
        m_steps.push_back("next " + std::to_string(next) + (QApplication::activeModalWidget() ? " shown" : ""));
    });
    EXPECT_EQ(m_steps, (std::vector<std::string>{"answered 2", "next 7", "closed"}));
    EXPECT_TRUE(PromptService::IsEnding());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SessionEndTest, AMenuOverADialogClosesAndTheDialogIsRejected)
{
    RequestWhenShown<QMenu>();
    RunMainLoop([&] {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            QMenu menu;
            menu.addAction("一つ目");
            QAction* chosen = menu.exec(QPoint(10, 10));
            m_steps.push_back(chosen == nullptr ? "menu closed" : "menu chose");
        });
        m_steps.push_back(dialog.exec() == QDialog::Rejected ? "dialog rejected" : "dialog accepted");
    });
    EXPECT_EQ(m_steps, (std::vector<std::string>{"menu closed", "dialog rejected", "closed"}));
}

TEST_F(SessionEndTest, TheWindowSystemsQuitRequestWhileTheWindowIsOpenEndsTheSameWay)
{
    RunMainLoop([&] {
        QEvent quit(QEvent::Quit);
        // Taken over: the window closes the normal way instead.
        m_steps.push_back(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit) ? "taken" : "passed");
    });
    EXPECT_EQ(m_steps, (std::vector<std::string>{"closed", "taken"}));
    EXPECT_TRUE(m_end.IsRequested());
}

TEST_F(SessionEndTest, BeforeTheWindowExistsTheStartUpEndsAtOnce)
{
    m_windowOpen = false;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { m_end.Request(); });
    m_steps.push_back(dialog.exec() == QDialog::Rejected ? "dialog rejected" : "dialog accepted");
    EXPECT_EQ(m_steps, (std::vector<std::string>{"closed", "dialog rejected"}));
}

}  // namespace

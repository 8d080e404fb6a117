// Questions another thread waits on, answered for it by the user-interface thread
// when that cannot show them (stopping the worker): before the box appeared, and
// while it is on screen.
#include "platform/MessageBoxPrompt.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct AnswerCase {
    PromptButtons buttons;
    int answer;  // the one a box closed without a button gives
};

class PendingQuestions : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PendingQuestions, AnsweredBeforeTheBoxIsShown)
{
    MessageBoxPrompt prompt;
    std::atomic<int> answer{-1};
    std::thread asker([&] { answer = prompt.Ask("続けますか？", "", PromptIcon::Question, GetParam().buttons); });
    // The user-interface thread does not handle events here, as while it waits for the worker.
    int answered = 0;
    EXPECT_TRUE(WaitFor([&] { return (answered = prompt.AnswerPendingQuestions()) != 0; }));
    asker.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(answer.load(), GetParam().answer);
    // The request to show it arrives late and shows nothing.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(prompt.AnswerPendingQuestions(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PendingQuestions,
                         ::testing::Values(AnswerCase{PromptButtons::Ok, IDOK},
                                           AnswerCase{PromptButtons::OkCancel, IDCANCEL},
                                           AnswerCase{PromptButtons::YesNo, IDNO},
                                           AnswerCase{PromptButtons::YesNoCancel, IDCANCEL}));

TEST(PendingQuestion, AnsweringClosesABoxOnScreen)
{
    MessageBoxPrompt prompt;
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    std::thread asker([&] {
        answer = prompt.Ask("開きますか？", "", PromptIcon::Question, PromptButtons::YesNo);
        done = true;
    });
    bool sawBox = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
            sawBox = true;
            prompt.AnswerPendingQuestions();
        }
    });
    poll.start(1);
    EXPECT_TRUE(WaitFor([&] { return done.load(); },
                        [] { QApplication::processEvents(QEventLoop::AllEvents, 10); }));
    poll.stop();
    asker.join();
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(answer.load(), IDNO);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

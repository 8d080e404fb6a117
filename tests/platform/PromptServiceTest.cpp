// The prompt service: the real message box on the offscreen platform, clicked by
// a timer, asked from the UI thread and from a worker; refusal under the database
// lock; the scripted double; the clipboard.
#include "platform/Clipboard.h"
#include "platform/DatabaseLock.h"
#include "platform/MessageBoxPrompt.h"
#include "platform/PromptService.h"
#include "tests/support/ScriptedPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a test saw of the message box that appeared.
struct SeenBox {
    bool shown = false;
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Sorted because the order of a box's buttons depends on the platform style; expected labels
    // go through Sorted for the same reason.
    std::vector<std::string> labels;  // sorted
};

// Watches for a message box and clicks its button labelled `label`.
class BoxClicker {
public:
    // Create it on the UI thread before the question is asked. Ask blocks there until the box
    // closes, and the timer can still fire because the open box runs its own event loop.
    explicit BoxClicker(std::string label) : m_label(std::move(label))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    const SeenBox& Seen() const { return m_seen; }

private:
    // Records the first visible message box and clicks the wanted button. If no label matches, the
    // timer keeps running and the box stays open, so a wrong label blocks the test instead of
    // failing it.
    void Poll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            m_seen.shown = true;
            m_seen.title = box->windowTitle().toStdString();
            m_seen.text = box->text().toStdString();
            m_seen.icon = box->icon();
            // A box without the wanted button is seen again at the next tick, and its labels would
            // otherwise pile up.
            m_seen.labels.clear();
            QAbstractButton* target = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                m_seen.labels.push_back(button->text().toStdString());
                if (button->text().toStdString() == m_label)
                    target = button;
            }
            std::sort(m_seen.labels.begin(), m_seen.labels.end());
            if (target != nullptr) {
                // Stopped before the click, so that no later tick can overwrite what was seen. One
                // clicker therefore serves one box.
                m_timer.stop();
                target->click();
            }
            return;
        }
    }

    std::string m_label;
    SeenBox m_seen;
    QTimer m_timer;
};

std::vector<std::string> Sorted(std::vector<std::string> labels)
{
    std::sort(labels.begin(), labels.end());
    return labels;
}

// One button set, the label to click, the answer that click must give, and the labels the box must
// show in any order.
struct ButtonCase {
    PromptButtons buttons;
    const char* click;
    int answer;
    std::vector<std::string> labels;
};

class MessageBoxButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(MessageBoxButtons, ShowsJapaneseButtonsAndReturnsTheClickedAnswer)
{
    const ButtonCase& c = GetParam();
    MessageBoxPrompt prompt;
    BoxClicker clicker(c.click);
    // Returns only once the clicker has closed the box, so what it saw is complete when the checks
    // below read it.
    const int answer = prompt.Ask("ファイルを削除しますか？", "", PromptIcon::Question, c.buttons);
    EXPECT_EQ(answer, c.answer);
    const SeenBox& seen = clicker.Seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Quazel");
    EXPECT_EQ(seen.text, "ファイルを削除しますか？");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.labels, Sorted(c.labels));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxButtons,
    ::testing::Values(ButtonCase{PromptButtons::YesNo, "はい", IDYES, {"はい", "いいえ"}},
                      ButtonCase{PromptButtons::YesNo, "いいえ", IDNO, {"はい", "いいえ"}},
                      ButtonCase{PromptButtons::Ok, "OK", IDOK, {"OK"}},
                      ButtonCase{PromptButtons::OkCancel, "キャンセル", IDCANCEL, {"OK", "キャンセル"}},
                      ButtonCase{PromptButtons::YesNoCancel, "キャンセル", IDCANCEL, {"はい", "いいえ", "キャンセル"}}));

// The worker blocks in Ask while this thread runs an event loop, which is what lets the box appear
// here and the clicker's timer fire.
TEST(MessageBoxPrompt, WorkerThreadQuestionIsShownOnTheUiThread)
{
    MessageBoxPrompt prompt;
    BoxClicker clicker("はい");
    QEventLoop loop;
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = prompt.Ask("登録を続けますか？", "", PromptIcon::Warning, PromptButtons::YesNo);
        // Queued because the loop belongs to the UI thread. It also cannot get lost: a quit
        // carried out before exec starts would have no effect, but a queued one waits until events
        // are handled.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_EQ(clicker.Seen().text, "登録を続けますか？");
    EXPECT_EQ(clicker.Seen().icon, QMessageBox::Warning);
}

TEST(MessageBoxPrompt, ErrorMessageIsFormattedWithTheErrorIcon)
{
    MessageBoxPrompt prompt;
    // ShowErrorMessage asks through the installed service, so the real box has to be installed
    // first. The previous service is put back before the local prompt goes out of scope.
    PromptService* previous = PromptService::Install(&prompt);
    BoxClicker clicker("OK");
    // The text is a printf format: %d takes 50, %% gives a single percent sign, and the "<" in the
    // file name must come through unchanged.
    EXPECT_EQ(ShowErrorMessage("削除に失敗しました %d%% %s", 50, "a<b.mp4"), IDOK);
    PromptService::Install(previous);
    EXPECT_EQ(clicker.Seen().text, "削除に失敗しました 50% a<b.mp4");
    EXPECT_EQ(clicker.Seen().icon, QMessageBox::Critical);
    EXPECT_EQ(clicker.Seen().title, "Quazel");
}

// A box shown under the database lock would keep others waiting for as long as the user takes to
// answer. Ask must therefore return PROMPT_REFUSED at once, on the UI thread and on a worker
// alike.
TEST(MessageBoxPrompt, RefusesCallersHoldingTheDatabaseLock)
{
    MessageBoxPrompt prompt;
    BoxClicker clicker("OK");  // would close a box shown by mistake
    DatabaseLock lock;
    {
        DatabaseLockGuard guard(lock);
        EXPECT_EQ(prompt.Ask("質問", "", PromptIcon::Question, PromptButtons::Ok), PROMPT_REFUSED);
    }
    std::atomic<int> workerAnswer{-1};
    std::thread worker([&] {
        DatabaseLockGuard guard(lock);
        workerAnswer = prompt.Ask("質問", "", PromptIcon::Question, PromptButtons::Ok);
    });
    worker.join();  // would hang here if the worker waited for the UI thread
    EXPECT_EQ(workerAnswer.load(), PROMPT_REFUSED);
    EXPECT_FALSE(clicker.Seen().shown);
}

// The double installs itself on construction, so code that asks through PromptService::Current
// reaches it without being handed the object. Questions are matched in the order of the Expect
// calls and need no event loop, which is why the plain join cannot block the worker's question.
TEST(ScriptedPrompt, AnswersExpectedQuestionsInOrderFromAnyThread)
{
    ScriptedPrompt prompt;
    prompt.Expect("上書きしますか？", IDNO).Expect("読み込み失敗 100% a.csv", IDOK);
    std::atomic<int> first{-1};
    std::thread worker([&] {
        first = PromptService::Current().Ask("上書きしますか？", "", PromptIcon::Question, PromptButtons::YesNo);
    });
    worker.join();
    EXPECT_EQ(first.load(), IDNO);
    EXPECT_EQ(ShowErrorMessage("読み込み失敗 100%% %s", "a.csv"), IDOK);
    // The record also shows what ShowErrorMessage adds by itself: the caption, the error icon and
    // a single OK button.
    const auto asked = prompt.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].caption, "Quazel");
    EXPECT_EQ(asked[1].icon, PromptIcon::Error);
    EXPECT_EQ(asked[1].buttons, PromptButtons::Ok);
}

TEST(ScriptedPrompt, FailsTheTestOnAnUnexpectedQuestion)
{
    // The macro catches the failure raised inside its block and passes only if there is exactly
    // one, containing the given text.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompt prompt;
            PromptService::Current().Ask("予期しない質問", "", PromptIcon::Question, PromptButtons::YesNo);
        },
        "unexpected question: 予期しない質問");
    // This failure comes from the destructor, when an expected question is still open, so the
    // double has to be created and destroyed inside the block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompt prompt;
            prompt.Expect("来ない質問", IDYES);
        },
        "expected question never asked: 来ない質問");
}

TEST(ScriptedPrompt, FailsTheTestWhenAskedUnderTheDatabaseLock)
{
    // No question is scripted either, yet exactly one failure may arise. The lock check must
    // therefore report alone, without an "unexpected question" failure beside it.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompt prompt;
            DatabaseLock lock;
            DatabaseLockGuard guard(lock);
            ShowErrorMessage("ロック中");
        },
        "database lock");
}

// Compares addresses, since the very same service object must be current again once the double's
// scope ends.
TEST(ScriptedPrompt, RestoresThePreviousServiceWhenDestroyed)
{
    PromptService* before = &PromptService::Current();
    {
        ScriptedPrompt prompt;
        EXPECT_EQ(&PromptService::Current(), &prompt);
    }
    EXPECT_EQ(&PromptService::Current(), before);
}

TEST(Clipboard, CopiesTextOnTheUiThreadOnly)
{
    ASSERT_TRUE(CopyTextToClipboard("タグ 1"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "タグ 1");
    // Starts as true so that the false checked below can only come from the worker's call. The
    // clipboard must also still hold the first text.
    bool fromWorker = true;
    std::thread worker([&] { fromWorker = CopyTextToClipboard("別のテキスト"); });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "タグ 1");
}

// A failed read must leave the caller's picture untouched, which is checked against a copy, first
// with only text on the clipboard and then from a worker while a picture is there.
TEST(Clipboard, ReadsAPictureOnTheUiThreadOnly)
{
    QImage kept(2, 2, QImage::Format_RGB32);
    kept.fill(qRgb(1, 2, 3));
    QImage image = kept;
    QGuiApplication::clipboard()->setText("文字だけ");
    EXPECT_FALSE(ReadImageFromClipboard(image));
    EXPECT_TRUE(image == kept);

    // Its size and colour differ from the kept picture, so a successful read cannot be mistaken
    // for an untouched image.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 20));
    QGuiApplication::clipboard()->setImage(picture);
    bool fromWorker = true;
    QImage workerImage = kept;
    std::thread worker([&] { fromWorker = ReadImageFromClipboard(workerImage); });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_TRUE(workerImage == kept);
    ASSERT_TRUE(ReadImageFromClipboard(image));
    EXPECT_EQ(image.size(), QSize(3, 2));
    // In a 3 × 2 picture, (2, 1) is the bottom right pixel, so the content has to arrive up to the
    // last one.
    EXPECT_EQ(image.pixel(2, 1), qRgb(200, 10, 20));
}

}  // namespace

#include "platform/MessageBoxPrompt.h"

#include "platform/UiThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The answer when the box could not be shown or was closed without a button:
// the one that changes nothing.
int SafeAnswer(PromptButtons buttons)
{
    return PromptService::CloseAnswer(buttons);
}

QMessageBox::Icon ToQtIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None: return QMessageBox::NoIcon;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

int ShowBox(const std::string& text, const std::string& caption, PromptIcon icon, PromptButtons buttons,
            QPointer<QMessageBox>* shown = nullptr)
{
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, int>> answers;
    auto add = [&](const char* label, QMessageBox::ButtonRole role, int answer) {
        QPushButton* button = box.addButton(QString::fromUtf8(label), role);
        answers.emplace_back(button, answer);
        return button;
    };
    QPushButton* cancel = nullptr;
    switch (buttons) {
    case PromptButtons::Ok:
        cancel = add("OK", QMessageBox::AcceptRole, IDOK);
        break;
    case PromptButtons::OkCancel:
        add("OK", QMessageBox::AcceptRole, IDOK);
        cancel = add("キャンセル", QMessageBox::RejectRole, IDCANCEL);
        break;
    case PromptButtons::YesNo:
        add("はい", QMessageBox::YesRole, IDYES);
        cancel = add("いいえ", QMessageBox::NoRole, IDNO);
        break;
    case PromptButtons::YesNoCancel:
        add("はい", QMessageBox::YesRole, IDYES);
        add("いいえ", QMessageBox::NoRole, IDNO);
        cancel = add("キャンセル", QMessageBox::RejectRole, IDCANCEL);
        break;
    }
    // The first button is the default, as in every box the program has shown;
    // Escape and the window's close button give the answer that changes nothing.
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    box.setEscapeButton(cancel);
    if (shown != nullptr)
        *shown = &box;
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button)
            return answer;
    }
    return SafeAnswer(buttons);
}

}  // namespace

// A question another thread waits on: answered once, by the box or for it.
struct MessageBoxPrompt::Pending {
    std::mutex lock;
    std::condition_variable answeredSignal;
    int safeAnswer = 0;         // set before the question is published
    bool answered = false;
    int answer = 0;
    QPointer<QMessageBox> box;  // while shown; user-interface thread only

    // The first answer counts; later ones are ignored.
    bool Answer(int value)
    {
        {
            std::lock_guard guard(lock);
            if (answered)
                return false;
            answered = true;
            answer = value;
        }
        answeredSignal.notify_all();
        return true;
    }
    bool IsAnswered()
    {
        std::lock_guard guard(lock);
        return answered;
    }
    int WaitForAnswer()
    {
        std::unique_lock guard(lock);
        answeredSignal.wait(guard, [this] { return answered; });
        return answer;
    }
};

int MessageBoxPrompt::AnswerPendingQuestions()
{
    std::vector<std::shared_ptr<Pending>> waiting;
    {
        std::lock_guard guard(m_pendingLock);
        waiting = m_pending;
    }
    int answered = 0;
    for (const auto& pending : waiting) {
        if (!pending->Answer(pending->safeAnswer))
            continue;
        ++answered;
        // A box already on screen goes away too; widgets are closed on their thread.
        auto close = [pending] {
            if (pending->box)
                pending->box->done(0);
        };
        if (IsUiThread())
            close();
        else if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, close, Qt::QueuedConnection);
    }
    return answered;
}

int MessageBoxPrompt::DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
                            PromptButtons buttons)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        // No window system (a console tool, or before the application exists):
        // the text still reaches the user, and the answer is the safe one.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return SafeAnswer(buttons);
    }
    if (IsUiThread())
        return ShowBox(text, caption, icon, buttons);
    // Widgets live on the user-interface thread only: ask there and wait here,
    // until the box or AnswerPendingQuestions answers.
    auto pending = std::make_shared<Pending>();
    pending->safeAnswer = SafeAnswer(buttons);
    {
        std::lock_guard guard(m_pendingLock);
        m_pending.push_back(pending);
    }
    QMetaObject::invokeMethod(
        app,
        [pending, text, caption, icon, buttons] {
            if (!pending->IsAnswered())
                pending->Answer(ShowBox(text, caption, icon, buttons, &pending->box));
        },
        Qt::QueuedConnection);
    const int answer = pending->WaitForAnswer();
    {
        std::lock_guard guard(m_pendingLock);
        std::erase(m_pending, pending);
    }
    return answer;
}

#include "platform/MessageBoxPrompt.h"

#include "platform/UiThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The answer when the box could not be shown or was closed without a button:
// the one that changes nothing.
int SafeAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return IDOK;
    case PromptButtons::YesNo: return IDNO;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel: return IDCANCEL;
    }
    return IDCANCEL;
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

int ShowBox(const std::string& text, const std::string& caption, PromptIcon icon, PromptButtons buttons)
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
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button)
            return answer;
    }
    return SafeAnswer(buttons);
}

}  // namespace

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
    // Widgets live on the user-interface thread only: ask there and wait here.
    int answer = SafeAnswer(buttons);
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(text, caption, icon, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

// Helpers for tests of the shell's dialogs: a chooser and a name dialog that answer
// from a script, and a way to act on a modal dialog once it shows.
#pragma once

#include "app/shell/ShellDialogs.h"
#include "platform/FileChooser.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the file and folder choosers: each answer is taken in turn ("" is Cancel);
// what the chooser was asked is recorded.
class ScriptedChooser : public FileChooser {
public:
    ScriptedChooser() { m_previous = Install(this); }
    ~ScriptedChooser() override { Install(m_previous); }
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;

    bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) override
    {
        fileFilters = filters;
        fileStarts.push_back(path);
        return Answer(path);
    }
    bool ChooseFolder(const std::string& title, std::string& folder) override
    {
        folderTitles.push_back(title);
        folderStarts.push_back(folder);
        return Answer(folder);
    }

    std::deque<std::string> answers;
    std::vector<FileFilter> fileFilters;
    std::vector<std::string> fileStarts;
    std::vector<std::string> folderTitles;
    std::vector<std::string> folderStarts;

private:
    bool Answer(std::string& value)
    {
        if (answers.empty()) {
            ADD_FAILURE() << "the chooser was asked once more than scripted";
            return false;
        }
        const std::string answer = answers.front();
        answers.pop_front();
        if (answer.empty())
            return false;
        value = answer;
        return true;
    }

    FileChooser* m_previous;
};

// Types the scripted name into the new-library dialog ("" is Cancel).
class ScriptedNameDialog : public CShellDialogs {
public:
    ScriptedNameDialog() { m_previous = Install(this); }
    ~ScriptedNameDialog() override { Install(m_previous); }
    ScriptedNameDialog(const ScriptedNameDialog&) = delete;
    ScriptedNameDialog& operator=(const ScriptedNameDialog&) = delete;

    bool RunOpenSelect(bool&) override
    {
        ADD_FAILURE() << "the open-or-create choice showed";
        return false;
    }
    bool AskLibraryName(std::string& name) override
    {
        name = nameToType;
        return !nameToType.empty();
    }

    std::string nameToType;

private:
    CShellDialogs* m_previous;
};

// Once a modal dialog of the type shows, hands it to `act`, which must close it.
// A dialog that never shows ends the event loops after 10 s, failing the test.
// Returns the watch, which a caller that knows no dialog will come deletes.
template <class Dialog>
QPointer<QTimer> WhenShown(std::function<void(Dialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act = std::move(act)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
            // A dialog the action left open would block the test: it fails instead.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the action left the dialog open";
                dialog->reject();
            }
        } else if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog showed";
            QCoreApplication::exit(1);
        }
    });
    timer->start();
    return timer;
}

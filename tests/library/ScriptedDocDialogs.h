// The document's dialogs answered by a test: each run is recorded with what the
// dialog was shown, and answered with the scripted values or Cancel.
// A dialog opened while the database lock is held fails the running test.
// Installed as the current dialog service for the object's lifetime.
#pragma once

#include "library/document/DialogService.h"
#include "platform/DatabaseLock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedDocDialogs : public DialogService {
public:
    // Nothing scripted: Cancel.
    std::optional<MovieAddChoice> movieAdd;
    std::optional<LibraryDeleteChoice> libraryDelete;
    bool watchEditAnswer = false;
    bool watchEditExists = false;
    std::optional<CsvExportChoice> csvExport;

    // "MovieAdd <folder>", "LibraryDelete <t><d><p>" (the ticks shown), "WatchEdit",
    // "CsvExport", "FileDelete <n>".
    std::vector<std::string> runs;

    ScriptedDocDialogs() : m_previous(DialogService::Install(this)) {}
    ~ScriptedDocDialogs() override { DialogService::Install(m_previous); }
    ScriptedDocDialogs(const ScriptedDocDialogs&) = delete;
    ScriptedDocDialogs& operator=(const ScriptedDocDialogs&) = delete;

    bool RunMovieAdd(MovieAddChoice& choice) override
    {
        Unlocked();
        runs.push_back("MovieAdd " + choice.folder);
        if (!movieAdd)
            return false;
        choice.scanAtStart = movieAdd->scanAtStart;
        choice.watch = movieAdd->watch;
        choice.subfolders = movieAdd->subfolders;
        return true;
    }
    bool RunLibraryDelete(LibraryDeleteChoice& choice) override
    {
        Unlocked();
        runs.push_back(std::string("LibraryDelete ") + (choice.deleteThumbs ? "1" : "0") +
                       (choice.deleteDownloads ? "1" : "0") + (choice.permanent ? "1" : "0"));
        if (!libraryDelete)
            return false;
        choice = *libraryDelete;
        return true;
    }
    // Records "FileDelete <n>" with the number of files offered; Cancel.
    bool RunFileDelete(FileDeleteChoice& choice) override
    {
        Unlocked();
        runs.push_back("FileDelete " + std::to_string(choice.texts.size()));
        return false;
    }
    bool RunWatchEdit() override
    {
        Unlocked();
        runs.push_back("WatchEdit");
        return watchEditAnswer;
    }
    bool CanRunWatchEdit() const override { return watchEditExists; }
    // Records "Progress <range> <title>" in runs, and each step ("Step") and
    // hint ("Hint <text>") of the window in progress.
    std::unique_ptr<IProgressWindow> OpenProgress(const std::string& title, int range) override
    {
        Unlocked();
        runs.push_back("Progress " + std::to_string(range) + " " + title);
        return std::make_unique<Recorder>(progress);
    }
    std::vector<std::string> progress;

    bool RunCsvExport(CsvExportChoice& choice) override
    {
        Unlocked();
        runs.push_back("CsvExport");
        if (!csvExport)
            return false;
        choice = *csvExport;
        return true;
    }

private:
    class Recorder : public IProgressWindow {
    public:
        explicit Recorder(std::vector<std::string>& events) : m_events(events) {}
        void SetHint(const std::string& text) override { m_events.push_back("Hint " + text); }
        void StepIt() override { m_events.push_back("Step"); }

    private:
        std::vector<std::string>& m_events;
    };

    static void Unlocked()
    {
        EXPECT_FALSE(DatabaseLock::IsAnyHeldByCurrentThread()) << "a dialog under the database lock";
    }

    DialogService* m_previous;
};

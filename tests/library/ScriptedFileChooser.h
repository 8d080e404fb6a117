// The file dialogs answered by a test: each call is recorded as
// "<kind> <start path>" and answered with the next scripted path, or Cancel
// (nothing) when none is left. Installed for the object's lifetime.
#pragma once

#include "platform/FileChooser.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class ScriptedFileChooser : public FileChooser {
public:
    ScriptedFileChooser() : m_previous(Install(this)) {}
    ~ScriptedFileChooser() override { Install(m_previous); }
    ScriptedFileChooser(const ScriptedFileChooser&) = delete;
    ScriptedFileChooser& operator=(const ScriptedFileChooser&) = delete;

    bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) override
    {
        return Answer("Open", filters, path);
    }
    bool ChooseFolder(const std::string& /*title*/, std::string& folder) override
    {
        return Answer("Folder", {}, folder);
    }
    bool ChooseSaveFile(const std::vector<FileFilter>& filters, const std::string& defaultSuffix,
                        std::string& path) override
    {
        return Answer("Save(" + defaultSuffix + ")", filters, path);
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> calls;
    // The filters of the last call, as "label (pattern)" joined by ";;".
    std::string filters;

private:
    bool Answer(const std::string& kind, const std::vector<FileFilter>& shown, std::string& path)
    {
        calls.push_back(kind + " " + path);
        filters.clear();
        for (const FileFilter& filter : shown)
            filters += (filters.empty() ? "" : ";;") + filter.label + " (" + filter.pattern + ")";
        if (answers.empty())
            return false;
        const std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        path = *answer;
        return true;
    }

    FileChooser* m_previous;
};

// A second program for library tests that must limit, or kill, the process doing
// the work: it opens a library in a program folder and then, by its first
// argument,
//   open      APPDIR LIBRARY                      opens (and so upgrades) it;
//   export    APPDIR LIBRARY TARGET               exports every CSV column to TARGET;
//   copymove  APPDIR LIBRARY FOLDER MOVE ID...    copies (MOVE 0) or moves (MOVE 1)
//                                                 the movies into FOLDER, one job each;
//   copyhold  APPDIR LIBRARY FOLDER MOVE ID       the same for one movie, but stops for
//                                                 good, printing "staging", as soon as its
//                                                 staging file in FOLDER is there;
//   movegate  APPDIR LIBRARY FOLDER ID GATE       moves the movie into FOLDER once the file
//                                                 GATE is there (at most a minute after the
//                                                 open, which it reports first);
//   download  APPDIR LIBRARY URL TITLE            downloads URL into the library's download
//                                                 folder;
//   register  APPDIR LIBRARY FOLDER               queues every file of FOLDER, in name
//                                                 order, and registers them one job at a
//                                                 time, printing "registered" after each.
// Every question is printed as "prompt: <text>" and answered OK; the last line
// says "done". A file-size limit makes writes fail instead of ending the program.
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/CopyMoveJob.h"
#include "library/jobs/DownloadJob.h"
#include "library/jobs/RegistrationJob.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "tests/library/FakeShellHost.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class PrintingPrompt : public PromptService {
protected:
    int DoAsk(const std::string& text, const std::string&, PromptIcon, PromptButtons) override
    {
        std::printf("prompt: %s\n", text.c_str());
        std::fflush(stdout);
        return IDOK;
    }
};

class AllColumns : public DialogService {
public:
    bool RunCsvExport(CsvExportChoice& choice) override
    {
        choice.columns.fill(true);
        return true;
    }
};

class FixedChooser : public FileChooser {
public:
    explicit FixedChooser(std::string path) : m_path(std::move(path)) {}
    bool ChooseOpenFile(const std::vector<FileFilter>&, std::string& path) override
    {
        path = m_path;
        return true;
    }
    bool ChooseFolder(const std::string&, std::string& folder) override
    {
        folder = m_path;
        return true;
    }
    bool ChooseSaveFile(const std::vector<FileFilter>&, const std::string&, std::string& path) override
    {
        path = m_path;
        return true;
    }

private:
    std::string m_path;
};

// A shell without a window that holds the program still once a copy's staging
// file (a ".tmp" that was not there before) is in the folder: the copy asks for the window before it reports its
// first block, so the file is there, half written, for a test to kill the
// program over.
class HoldAtStaging : public FakeShellHost {
public:
    explicit HoldAtStaging(std::string folder) : m_folder(std::move(folder)), m_before(StagingNames()) {}
    bool HasMainWindow() const override
    {
        for (const std::string& name : StagingNames()) {
            if (std::find(m_before.begin(), m_before.end(), name) == m_before.end()) {
                std::printf("staging\n");
                std::fflush(stdout);
                for (;;)
                    ::pause();
            }
        }
        return false;
    }

private:
    std::vector<std::string> StagingNames() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
            if (entry.path().extension() == ".tmp")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string m_folder;
    std::vector<std::string> m_before;  // the names there before the copy
};

// Waits, for a minute at the most, until a file is at `path`.
bool WaitForFile(const std::string& path)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code error;
    while (!std::filesystem::exists(path, error)) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LetJobsRun(CQuazelDoc& doc)
{
    std::lock_guard lock(doc.m_queueLock);
    doc.m_bHoldJobs = false;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: qz_library_child open|export|copymove|copyhold|movegate|download|register APPDIR LIBRARY [...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    QCoreApplication qt(argc, argv);
    CQuazelApp app(argv[2]);
    PrintingPrompt prompt;
    PromptService::Install(&prompt);
    AllColumns dialogs;
    DialogService::Install(&dialogs);
    std::unique_ptr<HoldAtStaging> hold;
    if (mode == "copyhold" && argc == 7) {
        hold = std::make_unique<HoldAtStaging>(argv[4]);
        app.SetShellHost(hold.get());
    }

    int result = 0;
    {
        CQuazelDoc doc;
        const bool opened = doc.OnOpenDocument(argv[3]);
        std::printf("open: %d\n", opened ? 1 : 0);
        std::fflush(stdout);
        if (!opened) {
            result = 1;
        } else if (mode == "export" && argc == 5) {
            FixedChooser chooser(argv[4]);
            FileChooser::Install(&chooser);
            doc.OnExportCsv();
            FileChooser::Install(nullptr);
        } else if ((mode == "copymove" && argc >= 6) || (mode == "copyhold" && argc == 7)) {
            const bool move = std::string(argv[5]) == "1";
            for (int i = 6; i < argc; ++i)
                doc.QueueCopyMove(std::atoi(argv[i]), argv[4], move);
            LetJobsRun(doc);
            while (ProcessCopyMoveQueue(doc)) {
            }
        } else if (mode == "movegate" && argc == 7) {
            if (WaitForFile(argv[6])) {
                doc.QueueCopyMove(std::atoi(argv[5]), argv[4], true);
                LetJobsRun(doc);
                while (ProcessCopyMoveQueue(doc)) {
                }
            } else {
                result = 1;
            }
        } else if (mode == "download" && argc == 6) {
            doc.QueueDownload("http://video.example/watch", argv[4], argv[5], "");
            LetJobsRun(doc);
            while (ProcessDownloadQueue(doc)) {
            }
        } else if (mode == "register" && argc == 5) {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(argv[4]))
                files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            for (const std::string& file : files)
                doc.QueueRegistration(file, false);
            LetJobsRun(doc);
            while (ProcessRegistrationQueue(doc)) {
                std::printf("registered\n");
                std::fflush(stdout);
            }
        } else if (mode != "open") {
            result = Usage();
        }
    }
    app.SetShellHost(nullptr);
    DialogService::Install(nullptr);
    PromptService::Install(nullptr);
    std::printf("done\n");
    return result;
}

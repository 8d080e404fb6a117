// A second program for library tests that must limit, or kill, the process doing
// the work: it opens a library in a program folder and then, by its first
// argument,
//   open      APPDIR LIBRARY                      opens (and so upgrades) it;
//   export    APPDIR LIBRARY TARGET               exports every CSV column to TARGET;
//   copymove  APPDIR LIBRARY FOLDER MOVE ID...    copies (MOVE 0) or moves (MOVE 1)
//                                                 the movies into FOLDER, one job each.
// Every question is printed as "prompt: <text>" and answered OK; the last line
// says "done". A file-size limit makes writes fail instead of ending the program.
#include "library/document/DialogService.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/CopyMoveJob.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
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

int Usage()
{
    std::fprintf(stderr, "usage: qz_library_child open|export|copymove APPDIR LIBRARY [...]\n");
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
        } else if (mode == "copymove" && argc >= 6) {
            const bool move = std::string(argv[5]) == "1";
            for (int i = 6; i < argc; ++i)
                doc.QueueCopyMove(std::atoi(argv[i]), argv[4], move);
            {
                std::lock_guard lock(doc.m_queueLock);
                doc.m_bHoldJobs = false;
            }
            while (ProcessCopyMoveQueue(doc)) {
            }
        } else if (mode != "open") {
            result = Usage();
        }
    }
    DialogService::Install(nullptr);
    PromptService::Install(nullptr);
    std::printf("done\n");
    return result;
}

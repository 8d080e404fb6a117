#include "platform/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include <atomic>

namespace {

class DialogFileChooser : public FileChooser {
public:
    bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) override
    {
        QStringList list;
        for (const FileFilter& filter : filters)
            list << QString::fromStdString(filter.label + " (" + filter.pattern + ")");
        const QString chosen =
            QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(path), list.join(";;"));
        if (chosen.isEmpty())
            return false;
        path = chosen.toStdString();
        return true;
    }

    bool ChooseFolder(const std::string& title, std::string& folder) override
    {
        const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title),
                                                                 QString::fromStdString(folder));
        if (chosen.isEmpty())
            return false;
        folder = chosen.toStdString();
        return true;
    }
};

std::atomic<FileChooser*> g_installed{nullptr};

}  // namespace

FileChooser& FileChooser::Current()
{
    static DialogFileChooser dialog;
    FileChooser* installed = g_installed.load();
    return installed != nullptr ? *installed : dialog;
}

FileChooser* FileChooser::Install(FileChooser* chooser)
{
    return g_installed.exchange(chooser);
}

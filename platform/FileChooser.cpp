/*
 * Turns the three file questions into Qt's modal file dialogs and holds the pointer that can
 * replace them. FileChooser::Current() gives the installed chooser if there is one, else a shared
 * dialog object without state of its own. An answer is written back to the caller's string only
 * after the user accepted.
 */
#include "platform/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include <atomic>

namespace {

// Builds Qt's filter text: label and pattern in parentheses, entries parted by ";;". Labels "A"
// and "B" with patterns "*.a" and "*" give "A (*.a);;B (*)".
QString FilterText(const std::vector<FileFilter>& filters)
{
    QStringList list;
    for (const FileFilter& filter : filters)
        list << QString::fromStdString(filter.label + " (" + filter.pattern + ")");
    return list.join(";;");
}

class DialogFileChooser : public FileChooser {
public:
    bool ChooseOpenFile(const std::vector<FileFilter>& filters, std::string& path) override
    {
        const QString chosen =
            QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(path), FilterText(filters));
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

    bool ChooseSaveFile(const std::vector<FileFilter>& filters, const std::string& defaultSuffix,
                        std::string& path) override
    {
        // A dialog object rather than Qt's static helper, because the default suffix can only be
        // set on an instance.
        QFileDialog dialog(nullptr, QString(), QString(), FilterText(filters));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
        if (!path.empty())
            dialog.selectFile(QString::fromStdString(path));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().constFirst().toStdString();
        return true;
    }
};

std::atomic<FileChooser*> g_installedChooser{nullptr};

}  // namespace

bool FileChooser::ChooseSaveFile(const std::vector<FileFilter>& /*filters*/, const std::string& /*defaultSuffix*/,
                                 std::string& /*path*/)
{
    return false;
}

FileChooser& FileChooser::Current()
{
    static DialogFileChooser dialog;
    FileChooser* installed = g_installedChooser.load();
    return installed != nullptr ? *installed : dialog;
}

FileChooser* FileChooser::Install(FileChooser* chooser)
{
    // The exchange swaps the pointer in one step, so the caller can later restore what it got
    // back. Only the pointer is held: the chooser must outlive its installation.
    return g_installedChooser.exchange(chooser);
}

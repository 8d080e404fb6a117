#include "platform/ShellFile.h"

#include "shared/FileStatus.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

// Creates the folder and its missing parents with mode 0700, as the user's data
// folder must be; true when it exists afterwards.
bool MakePrivateFolder(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return PathIsFolder(path);
}

}  // namespace

bool ShellDeleteFile(const std::string& path, QWidget* /*owner*/)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    // Qt makes the home trash inside the user's data folder but does not create
    // that folder; without it the trash's "files" and "info" folders would be
    // made relative to the working folder.
    const std::string dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (dataHome.empty() || dataHome.front() != '/' || !MakePrivateFolder(dataHome))
        return false;
    return QFile::moveToTrash(QString::fromStdString(path));
}

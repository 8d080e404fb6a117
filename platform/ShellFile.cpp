#include "platform/ShellFile.h"

#include <QFile>
#include <QString>

bool ShellDeleteFile(const std::string& path, QWidget* /*owner*/)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    return QFile::moveToTrash(QString::fromStdString(path));
}

#include "platform/OpenUrl.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool OpenUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool OpenLocalFile(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

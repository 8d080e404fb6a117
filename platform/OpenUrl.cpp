/*
 * Reads the address as UTF-8 and returns Qt's own answer.
 */
#include "platform/OpenUrl.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool OpenUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

#include "platform/Clipboard.h"

#include "platform/UiThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

bool CopyTextToClipboard(const std::string& text)
{
    if (!IsUiThread() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

/*
 * Asks the session bus's file manager to show a file selected, and opens the containing folder
 * when that fails. The bus call blocks the caller, so it is made only when the service runs or can
 * be started, and it has a time limit.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

// A short bound: a hung file manager must not freeze the window.
constexpr int kCallTimeoutMs = 5000;

bool AskFileManager(const QUrl& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QString service = QString::fromLatin1(kFileManagerService);
    // Asking a service that is neither running nor activatable only wastes the timeout.
    const bool running = bus.interface()->isServiceRegistered(service).value();
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    if (!running && !activatable.contains(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QString::fromUtf8(file.toEncoded())} << QString();
    const QDBusMessage answer = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // An error reply or a timeout is not a ReplyMessage, so the caller falls back to the folder.
    return answer.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool ShowFileInFolder(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    if (AskFileManager(QUrl::fromLocalFile(file)))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

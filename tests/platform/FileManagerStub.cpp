// A file manager on the session bus that prints the URIs of its first ShowItems
// call, one a line, answers it and ends.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>

namespace {

class FileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != "ShowItems" || message.arguments().isEmpty())
            return false;
        for (const QString& uri : message.arguments().front().toStringList())
            std::printf("%s\n", uri.toUtf8().constData());
        std::fflush(stdout);
        connection.send(message.createReply());
        QCoreApplication::quit();
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManager manager;
    if (!bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager)
        || !bus.registerService("org.freedesktop.FileManager1"))
        return 1;
    return app.exec();
}

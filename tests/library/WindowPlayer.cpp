// A stand-in player for the window tests of playing: once its window is on the
// screen it writes its arguments (each ended by a zero byte) to $OUT, and it ends
// when the window is asked to close. The window is titled after the file it was
// given, or with $QZ_PLAYER_TITLE when set.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QByteArray recorded;
    for (int i = 1; i < argc; ++i) {
        recorded += argv[i];
        recorded += '\0';
    }
    QApplication app(argc, argv);
    QWidget window;
    const QString given = argc > 1 ? QString::fromUtf8(argv[argc - 1]) : QString();
    const QString title = qEnvironmentVariableIsSet("QZ_PLAYER_TITLE") ? qEnvironmentVariable("QZ_PLAYER_TITLE")
                                                                       : QFileInfo(given).fileName() + " - player";
    window.setWindowTitle(title);
    window.resize(160, 90);
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    QFile out(qEnvironmentVariable("OUT"));
    if (!out.open(QIODevice::WriteOnly) || out.write(recorded) != recorded.size())
        return 2;
    out.close();
    return app.exec();
}

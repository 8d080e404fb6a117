/*
 * Takes the application object's thread as the user-interface thread; pumping may run other event
 * handlers before it returns.
 */
#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QThread>

bool IsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void PumpMessages()
{
    if (IsUiThread())
        QCoreApplication::processEvents();
}

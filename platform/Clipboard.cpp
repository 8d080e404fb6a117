/*
 * Copies text to the desktop's clipboard and takes pictures from it; both ways go through
 * UsableClipboard, whose null means failure.
 */
#include "platform/Clipboard.h"

#include "platform/UiThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <utility>

namespace {

QClipboard* UsableClipboard()
{
    // The cast also yields null for a QCoreApplication without a GUI and for no application at
    // all.
    if (!IsUiThread() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return QGuiApplication::clipboard();
}

}  // namespace

bool CopyTextToClipboard(const std::string& text)
{
    QClipboard* clipboard = UsableClipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

bool ReadImageFromClipboard(QImage& image)
{
    QClipboard* clipboard = UsableClipboard();
    if (clipboard == nullptr)
        return false;
    const QMimeData* data = clipboard->mimeData();
    if (data == nullptr || !data->hasImage())
        return false;
    // An offered image may still fail to decode, so `image` is only assigned after this check.
    QImage taken = clipboard->image();
    if (taken.isNull())
        return false;
    image = std::move(taken);
    return true;
}

/*
 * Turns a PostedMessage event into a Notice, taking over its text payload if there is one, and
 * passes other events on to QObject.
 */
#include "tests/library/WorkerNotices.h"

#include "platform/PostedMessage.h"

#include <memory>

bool NoticeRecorder::event(QEvent* e)
{
    if (e->type() != PostedMessage::Type())
        return QObject::event(e);
    auto* posted = static_cast<PostedMessage*>(e);
    Notice notice{posted->Message(), posted->WParam(), posted->LParam(), {}};
    if (std::unique_ptr<std::string> text = posted->TakePayload<std::string>())
        notice.text = *text;
    notices.push_back(std::move(notice));
    return true;
}

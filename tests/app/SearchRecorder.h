// Counts the search commands posted to the object it filters: what the find
// bar, the tag bar and their buttons ask of the frame.
#pragma once

#include "platform/CommandIds.h"
#include "platform/Messages.h"
#include "platform/PostedMessage.h"

#include <QEvent>
#include <QObject>

class SearchRecorder : public QObject {
public:
    int searches = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == PostedMessage::Type()) {
            auto* m = static_cast<PostedMessage*>(event);
            if (m->Message() == WM_COMMAND && (m->WParam() & 0xFFFF) == ID_SEARCH)
                ++searches;
        }
        return false;
    }
};

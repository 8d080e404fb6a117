// A shell for worker tests: the fake shell plus a main frame, an active view and
// an extension pane that record every notice delivered to them.
#pragma once

#include "tests/library/FakeShellHost.h"

#include <QObject>

#include <mutex>
#include <string>
#include <vector>

// Records the posted messages delivered to it, with their text payloads.
class NoticeRecorder : public QObject {
public:
    struct Notice {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        std::string text;  // the payload when it is a std::string
    };
    std::vector<Notice> notices;

protected:
    bool event(QEvent* e) override;
};

class NoticeShellHost : public FakeShellHost {
public:
    QObject* GetMainFrame() override { return &frame; }
    QObject* GetActiveView() override { return activeView ? &view : nullptr; }
    QObject* GetExtensionPaneView() override { return paneExists ? &pane : nullptr; }

    NoticeRecorder frame;
    NoticeRecorder view;
    NoticeRecorder pane;
    bool activeView = true;
    bool paneExists = false;
};

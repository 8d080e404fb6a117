// Keeps local pages out of the frames of a view's page. Local pages share one
// origin, so a local page in a frame of a skin (or of an extension or taglet
// page) could reach through its parent into the bridge the skin page holds;
// frames of the program's views therefore load no file: page at all, while
// the skin page itself keeps its scripts, styles, pictures and files. The page
// of every view installs one.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

class CLocalFrameBlocker : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

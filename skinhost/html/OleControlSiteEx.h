// The page of every CHtmlViewEx: it passes the engine's questions about the host
// (alerts, confirmations, navigation, links that open a new window) to the view,
// so that views can turn them into the program's own boxes and decisions, and
// shows no local page in its frames.
#pragma once

#include <QWebEnginePage>

class CHtmlViewEx;

class COleControlSiteEx : public QWebEnginePage {
    Q_OBJECT
public:
    COleControlSiteEx(CHtmlViewEx& view, QWebEngineProfile* profile);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // For a view that takes new windows: a page that only hands the address it
    // is sent to to the view's OnNewWindow and goes again. Otherwise none.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    CHtmlViewEx& m_view;
};

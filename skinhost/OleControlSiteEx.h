// The page of every CHtmlViewEx: it passes the engine's questions about the host
// (alerts, confirmations, navigation) to the view, so that views can turn them
// into the program's own boxes and decisions.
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

private:
    CHtmlViewEx& m_view;
};

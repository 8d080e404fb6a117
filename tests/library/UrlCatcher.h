// Catches the addresses the code under test opens through OpenUrl (and Qt's own
// openers), for as long as it lives, instead of starting a browser.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <mutex>
#include <string>
#include <vector>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<std::string> Opened() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_opened;
    }
    // The addresses exactly as they were encoded.
    std::vector<std::string> EncodedOpened() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_encoded;
    }

public slots:
    void Open(const QUrl& url)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_opened.push_back(url.toString().toStdString());
        m_encoded.push_back(url.toEncoded().toStdString());
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_encoded;
};

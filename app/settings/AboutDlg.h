// The about box "バージョン情報": the program icon, "Quazel Version <version> β", a
// line of our own, OK, and a link to the help site's top page ([Help] Top), hidden
// while no address is set.
#pragma once

#include <QDialog>

#include <string>

class CHyperlinkStatic;
class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // `helpTop` is the address the link opens; empty hides the link.
    explicit CAboutDlg(const std::string& helpTop, QWidget* parent = nullptr);

    const std::string& VersionText() const { return m_strVersion; }
    CHyperlinkStatic* Link() const { return m_pLink; }

private:
    std::string m_strVersion;
    CHyperlinkStatic* m_pLink = nullptr;
};

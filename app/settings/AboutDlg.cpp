/*
 * Builds the whole about box in the constructor: a framed panel with the program icon beside three
 * stacked texts, and an OK button below it. Nothing here changes the box afterwards; the version
 * text and the link pointer stay in members for the accessors.
 */
#include "app/settings/AboutDlg.h"

#include "app/controls/HyperlinkStatic.h"
#include "app/frame/IconRegistry.h"
#include "library/document/QuazelApp.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(const std::string& helpTop, QWidget* parent) : QDialog(parent)
{
    setObjectName("100");
    setWindowTitle("バージョン情報");
    // Built before the label, which shows this same string, so VersionText() returns exactly what
    // the box displays.
    m_strVersion = "Quazel Version " + CQuazelApp::GetProductVersion() + " β";

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* icon = new QLabel(frame);
    icon->setPixmap(CIconRegistry::MakeIcon(128).pixmap(32, 32));
    auto* version = new QLabel(QString::fromStdString(m_strVersion), frame);
    version->setObjectName("1015");
    auto* line = new QLabel("動画・音楽・画像ファイルのライブラリ", frame);
    m_pLink = new CHyperlinkStatic("ヘルプサイト", frame);
    m_pLink->setObjectName("1013");
    m_pLink->SetHyperlink(helpTop);
    // The link is created even when `helpTop` is empty, so Link() returns a widget either way and
    // only its visibility differs.
    m_pLink->setVisible(!helpTop.empty());

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(line);
    texts->addWidget(m_pLink);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(buttons);
}

/*
 * Shows one tag button for editing and hands the result back through getters. The constructor
 * fills the boxes from its arguments and stores each bar's id as the data of its list entry;
 * accept turns the selected id into m_chosenGroup, while Title and Contents read the boxes
 * directly.
 */
#include "app/tagbar/DlgTagBtnEdit.h"

#include "app/controls/EditText.h"
#include "app/controls/ScriptEditFont.h"
#include "app/frame/IconRegistry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kButtonHelpText =
    "　内容を省略した場合、タイトルの文字がそのまま検索用に使われます。qz://から始まる内容をjavascriptとして実行します"
    "。スキンメソッドをそのまま利用できます。";

}  // namespace

CDlgTagBtnEdit::CDlgTagBtnEdit(int editBarId, const std::vector<std::pair<std::string, int>>& bars,
                               const std::string& title, const std::string& contents, QWidget* parent)
    : CResizeDialog("TagBtnEditDialog", parent)
{
    setWindowTitle(QString::fromUtf8(editBarId != 0 ? "タグボタン内容編集" : "タグボタン新規登録"));
    setWindowIcon(CIconRegistry::MakeIcon(128));

    m_pTitle = new QLineEdit(QString::fromStdString(title), this);
    m_pBars = new QComboBox(this);
    for (const auto& [barTitle, barId] : bars)
        m_pBars->addItem(QString::fromStdString(barTitle), barId);
    // findData gives -1 for an id that is not in the list, and the first bar is then selected.
    // With an empty list nothing can be selected, which accept allows for.
    const int selected = m_pBars->findData(editBarId);
    m_pBars->setCurrentIndex(selected >= 0 ? selected : 0);
    // An existing button stays on its bar.
    m_pBars->setEnabled(editBarId == 0);
    m_pContents = new QPlainTextEdit(this);
    m_pContents->setPlainText(QString::fromStdString(contents));
    m_pContents->setFont(MakeScriptEditFont());
    m_pContents->setTabChangesFocus(true);
    auto* help = new QLabel(QString::fromUtf8(kButtonHelpText), this);
    help->setWordWrap(true);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QString::fromUtf8("表示用タイトル／登録バー："), box), 0, 0, 1, 2);
    grid->addWidget(m_pTitle, 1, 0);
    grid->addWidget(m_pBars, 1, 1);
    grid->setColumnStretch(0, 7);
    grid->setColumnStretch(1, 4);
    grid->addWidget(new QLabel(QString::fromUtf8("内容："), box), 2, 0, 1, 2);
    grid->addWidget(m_pContents, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    auto* helpLine = new QHBoxLayout;
    helpLine->addWidget(new QLabel(QString::fromUtf8("ヘルプ："), box));
    helpLine->addWidget(line, 1);
    grid->addLayout(helpLine, 4, 0, 1, 2);
    grid->addWidget(help, 5, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTagBtnEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTagBtnEdit::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addWidget(buttons);
    resize(470, 320);

    // Ctrl+A reaches the focused child first (a line edit takes it as its own
    // select-all), so every child is watched.
    installEventFilter(this);
    // findChildren also returns nested widgets, but only those that exist now, so this loop has to
    // stay after the last widget is made.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

std::string CDlgTagBtnEdit::Title() const
{
    return m_pTitle->text().toStdString();
}

std::string CDlgTagBtnEdit::Contents() const
{
    return EditText(*m_pContents);
}

void CDlgTagBtnEdit::accept()
{
    const QVariant barId = m_pBars->currentData();
    // Bar ids count from 6000: 6003 gives group 3, and 6000 gives 0, the same value as when no bar
    // is selected. It is set before the base class closes the dialog, so it is ready when the
    // caller goes on.
    m_chosenGroup = barId.isValid() ? barId.toInt() - 6000 : 0;
    CResizeDialog::accept();
}

bool CDlgTagBtnEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out and the rest must be exactly Ctrl, so Ctrl+Shift+A still
        // goes its normal way.
        if (key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            m_pContents->selectAll();
            // Swallows the key, so that the focused title box does not select its own text as
            // well. The focus stays where it was.
            return true;
        }
    }
    return CResizeDialog::eventFilter(watched, event);
}

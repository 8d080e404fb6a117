/*
 * Asks for a library name and hands it back only once it can serve as a file name. exec shows the
 * proposal in m_strName, and accept checks what was typed. A refused name leaves the dialog open
 * for another try.
 */
#include "app/librarydialogs/DlgDBCreate.h"

#include "app/frame/IconRegistry.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr const char* kLibraryExtension = ".qz";
// Counted in bytes of UTF-8, not in characters. With 3 bytes for ".qz", 252 are left for the name,
// which is 84 kana of 3 bytes each.
constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

CDlgDBCreate::CDlgDBCreate(QWidget* parent) : QDialog(parent)
{
    setObjectName("134");
    setWindowTitle("Quazel");
    auto* group = new QGroupBox("新規作成：", this);
    auto* icon = new QLabel(group);
    icon->setPixmap(CIconRegistry::MakeIcon(128).pixmap(32, 32));
    auto* text = new QLabel("管理用データを保存するファイルの名前を決めてください", group);
    m_pEdit = new QLineEdit(group);
    m_pEdit->setObjectName("1012");

    auto* inner = new QVBoxLayout;
    inner->addWidget(text);
    inner->addWidget(m_pEdit);
    auto* row = new QHBoxLayout(group);
    row->addWidget(icon, 0, Qt::AlignTop);
    // The inner layout is made without a parent; addLayout gives it to the row, which then owns
    // it.
    row->addLayout(inner, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDBCreate::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

bool CDlgDBCreate::CheckName(std::string& name)
{
    const char* blanks = " \t\r\n\v\f";
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased. In " a b " the last other character is at 3, so the erase starts at 4;
    // the next line then removes the leading blank. The blank inside stays.
    name.erase(name.find_last_not_of(blanks) + 1);
    name.erase(0, name.find_first_not_of(blanks) == std::string::npos ? name.size() : name.find_first_not_of(blanks));
    if (name.empty()) {
        ShowErrorMessage("%s", "管理ファイルの名前を入れてください");
        return false;
    }
    if (!IsValidFileName(name)) {
        ShowErrorMessage("%s", "ファイル名に使用できない文字が含まれています");
        return false;
    }
    // The file is the name with ".qz"; a longer name than the file system takes
    // is refused here, not by a failed create later.
    if (name.size() + std::strlen(kLibraryExtension) > kMaxFileNameBytes) {
        ShowErrorMessage("%s", "ファイル名が長すぎます");
        return false;
    }
    return true;
}

int CDlgDBCreate::exec()
{
    m_pEdit->setText(QString::fromStdString(m_strName));
    // The proposal starts selected, so that typing a name replaces it.
    m_pEdit->selectAll();
    return QDialog::exec();
}

void CDlgDBCreate::accept()
{
    // CheckName trims its argument in place, so it works on a copy, and m_strName keeps the old
    // value until the name has passed.
    std::string name = m_pEdit->text().toStdString();
    if (!CheckName(name))
        return;
    m_strName = name;
    QDialog::accept();
}

/*
 * Shows the CSV columns as a grid of check boxes and keeps the choice of the optional ones in the
 * settings. One index ties together g_csvColumns, m_boxes and m_columns. exec fills the fields and
 * boxes from the settings, and accept carries the boxes back to both, so a cancelled dialog
 * changes no setting.
 */
#include "app/librarydialogs/DlgCsvExport.h"

#include "app/controls/DialogParts.h"
#include "library/document/QuazelApp.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr const char* kCsvExportSection = "CSVExportDialog";
constexpr int kGridColumns = 4;

}  // namespace

CDlgCsvExport::CDlgCsvExport(QWidget* parent) : QDialog(parent)
{
    setObjectName("220");
    setWindowTitle("情報をCSVに書き出し");
    SetApplicationIcon(*this);
    auto* group = new QGroupBox("書き出す情報", this);
    auto* grid = new QGridLayout(group);
    int cell = 0;
    // Both loops below share the counter, so the optional boxes go on where the four fixed ones
    // end: cell 4 is row 1, column 0, and cell 6 is row 1, column 2.
    auto place = [&](QCheckBox* box) {
        grid->addWidget(box, cell / kGridColumns, cell % kGridColumns);
        ++cell;
    };
    // The columns every export writes.
    const std::pair<int, const char*> fixed[] = {
        {1017, "ID"}, {1019, "ファイル名"}, {1018, "フォルダ"}, {1003, "タグ（※行最後の空白セル）"}};
    for (const auto& [id, text] : fixed) {
        // These boxes are not put in m_boxes, so exec and accept neither set nor store them.
        auto* box = new QCheckBox(text, group);
        box->setObjectName(QString::number(id));
        box->setChecked(true);
        box->setEnabled(false);
        place(box);
    }
    for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
        m_boxes[i] = new QCheckBox(g_csvColumns[i].label, group);
        m_boxes[i]->setObjectName(QString::number(g_csvColumns[i].controlId));
        place(m_boxes[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("情報をCSVに書き出してまとめて編集できます。\n"
                                 "書き出されたCSVの一番上の行と一番左の列はシステムで使うため変更しないてください。",
                                 this));
    layout->addWidget(group);
    layout->addWidget(MakeOkCancelButtons(*this));
}

int CDlgCsvExport::exec()
{
    const CQuazelApp& app = theApp();
    for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
        // A column without a stored value starts unticked, and a stored value other than 0 becomes
        // 1. Whatever the caller put in m_columns is overwritten.
        m_columns[i] = app.GetProfileInt(kCsvExportSection, g_csvColumns[i].profileKey, 0) != 0 ? 1 : 0;
        m_boxes[i]->setChecked(m_columns[i] != 0);
    }
    return QDialog::exec();
}

void CDlgCsvExport::accept()
{
    CQuazelApp& app = theApp();
    for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
        m_columns[i] = m_boxes[i]->isChecked() ? 1 : 0;
        app.WriteProfileInt(kCsvExportSection, g_csvColumns[i].profileKey, m_columns[i]);
    }
    QDialog::accept();
}

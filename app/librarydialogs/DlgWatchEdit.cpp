/*
 * Edits the watch table through a list held in memory. The constructor reads the rows into the
 * list, the user changes the check boxes or removes rows, and accept() writes the result back.
 * Between the two the database is not touched: OnDelete() only takes rows off the list and notes
 * their `dir` in m_removed. Rows are found again by the `dir` value kept in the folder cell. Both
 * database passes hold m_dbLock.
 */
#include "app/librarydialogs/DlgWatchEdit.h"

#include "app/controls/XListCtrl.h"
#include "app/frame/IconRegistry.h"
#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/db/SqlTransaction.h"
#include "library/document/QuazelApp.h"
#include "platform/DatabaseLock.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <QByteArray>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int kAutoColumn = 0;
constexpr int kWatchColumn = 1;
// This column does two jobs: its text is the folder, its check box the subfolder switch.
constexpr int kFolderColumn = 2;
// The folder cell keeps the `dir` value the row was read with; a NULL one has none.
constexpr int kDirRole = Qt::UserRole + 1;

// Copies of the column values, so the list can be filled after the query and the lock are gone.
struct WatchRow {
    std::optional<std::string> dir;
    bool scanAtStart = false;
    bool watch = false;
    bool subfolders = false;
};

// Returns the key accept() and OnDelete() use for a row. It comes from the cell's data, not its
// text, because a NULL `dir` and an empty one look the same on screen. A missing cell counts as
// NULL too.
std::optional<std::string> StoredDir(const CXListCtrl& list, int row)
{
    const QTableWidgetItem* cell = list.item(row, kFolderColumn);
    const QVariant dir = cell != nullptr ? cell->data(kDirRole) : QVariant();
    if (!dir.isValid())
        return std::nullopt;
    return dir.toByteArray().toStdString();
}

}  // namespace

CDlgWatchEdit::CDlgWatchEdit(QWidget* parent) : CResizeDialog("WatchEditDialog", parent)
{
    setObjectName("139");
    setWindowTitle("監視フォルダ編集");
    setWindowIcon(CIconRegistry::MakeIcon(128));
    resize(620, 400);

    auto* intro = new QLabel("登録済みの監視フォルダの設定、削除を行います。\n"
                             "監視フォルダの登録はこのダイアログではなく、\n"
                             "直接メインウィンドウ内に登録したいフォルダをドラッグ＆ドロップしてください。",
                             this);
    m_pList = new CXListCtrl(this);
    m_pList->setObjectName("1008");
    auto* note = new QLabel("※変更は次回起動後から有効になります", this);
    note->setObjectName("1028");
    m_pDelete = new QPushButton("削除(&D)", this);
    m_pDelete->setObjectName("1006");
    // An auto-default button would take the Enter key while it has the focus; this way Enter stays
    // with OK.
    m_pDelete->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    ok->setDefault(true);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgWatchEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pDelete, &QPushButton::clicked, this, &CDlgWatchEdit::OnDelete);

    // The list grows both ways; the note keeps to the lower left, the buttons to
    // the lower right.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_pList, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1, Qt::AlignBottom);
    bottom->addWidget(m_pDelete);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // The table is read during construction, so the list shows its state at that moment, not when
    // exec() is called.
    OnInitDialog();
}

void CDlgWatchEdit::OnInitDialog()
{
    m_pList->InsertColumn(kAutoColumn, "起動時チェック", 80);
    m_pList->InsertColumn(kWatchColumn, "起動中監視", 75);
    m_pList->InsertColumn(kFolderColumn, "フォルダ(チェックでサブフォルダも対象)", 800);

    std::vector<WatchRow> rows;
    {
        CQuazelApp& app = theApp();
        // The inner block ends the lock before the list is built.
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery("SELECT * FROM watch");
            for (; !query.Eof(); query.NextRow()) {
                WatchRow row;
                if (!query.FieldIsNull("dir"))
                    row.dir = query.GetStringField("dir");
                // Older files may hold NULL: it counts as off.
                row.scanAtStart = query.GetIntField("auto", 0) != 0;
                row.watch = query.GetIntField("watch", 0) != 0;
                row.subfolders = query.GetIntField("sub", 0) != 0;
                rows.push_back(std::move(row));
            }
        } catch (const CppSQLite3Exception& e) {
            // The rows read so far are shown.
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }

    for (const WatchRow& row : rows) {
        const int index = m_pList->InsertItem(m_pList->rowCount(), {});
        m_pList->SetCheckbox(index, kAutoColumn, row.scanAtStart ? 1 : 0);
        m_pList->SetCheckbox(index, kWatchColumn, row.watch ? 1 : 0);
        m_pList->SetCheckbox(index, kFolderColumn, row.subfolders ? 1 : 0);
        m_pList->SetItemText(index, kFolderColumn, row.dir.value_or(std::string()));
        // The role is set only for a value that is not NULL, which is what StoredDir() tests. A
        // byte array keeps the stored bytes exactly, so the WHERE clause in accept() can match
        // them.
        if (row.dir)
            m_pList->item(index, kFolderColumn)->setData(kDirRole, QByteArray::fromStdString(*row.dir));
        m_pList->UpdateSubItem(index, kFolderColumn);
    }
}

void CDlgWatchEdit::OnDelete()
{
    // Each deletion moves the rows below it up, so the selection is read anew on every pass and
    // its lowest row is taken. With rows 1 and 3 selected, row 1 goes first and the former row 3
    // is then found at 2.
    for (;;) {
        const QModelIndexList selected = m_pList->selectionModel()->selectedRows();
        if (selected.isEmpty())
            break;
        int row = selected.front().row();
        for (const QModelIndex& index : selected)
            row = std::min(row, index.row());
        // The key lives in the cell, so it must be read before the row is deleted.
        if (std::optional<std::string> dir = StoredDir(*m_pList, row))
            m_removed.push_back(std::move(*dir));
        m_pList->DeleteItem(row);
    }
}

void CDlgWatchEdit::accept()
{
    // The message is carried out of the block so that the prompt opens after the lock is released;
    // otherwise other users of the database would wait until the user closes it.
    std::optional<std::string> error;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            // All updates and deletions share this transaction; an exception from any of them
            // skips Commit().
            SqlTransaction transaction(app.m_db);
            for (int row = 0; row < m_pList->rowCount(); ++row) {
                // A row read with a NULL folder matches no row of the table.
                const std::optional<std::string> dir = StoredDir(*m_pList, row);
                if (!dir)
                    continue;
                // The key is `dir`, not a row number: if two rows hold the same folder, each
                // update reaches both and the lower list row decides.
                app.m_db.ExecDML("UPDATE watch SET auto='" + std::to_string(m_pList->GetCheckbox(row, kAutoColumn)) +
                                 "', watch='" + std::to_string(m_pList->GetCheckbox(row, kWatchColumn)) +
                                 "', sub='" + std::to_string(m_pList->GetCheckbox(row, kFolderColumn)) +
                                 "' WHERE dir='" + EscapeSqlQuotes(*dir) + "'");
            }
            // Runs after the updates, and removes every table row with that folder.
            for (const std::string& dir : m_removed)
                app.m_db.ExecDML("DELETE FROM watch WHERE dir='" + EscapeSqlQuotes(dir) + "'");
            transaction.Commit();
        } catch (const CppSQLite3Exception& e) {
            error = e.ErrorMessage();
        }
    }
    if (error) {
        // Nothing was written; the list stays as the user left it.
        g_streamOut.Error("%s", error->c_str());
        ShowErrorMessage("%s", error->c_str());
        return;
    }
    CResizeDialog::accept();
}

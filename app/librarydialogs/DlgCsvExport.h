// The CSV column dialog ("情報をCSVに書き出し"): one check box per optional movie
// column, remembered in "Quazel.ini" [CSVExportDialog]; id, file name, folder and
// tags are always written and shown ticked and disabled.
#pragma once

#include "library/document/CsvColumns.h"

#include <QDialog>

#include <array>

class QCheckBox;

class CDlgCsvExport : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCsvExport(QWidget* parent = nullptr);

    // One per row of g_csvColumns: non-zero exports the column. Read from the
    // settings when the dialog opens.
    std::array<int, kCsvColumnCount> m_columns{};

    int exec() override;
    void accept() override;

private:
    std::array<QCheckBox*, kCsvColumnCount> m_boxes{};
};

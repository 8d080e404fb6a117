// The choice start-up offers when no library could be opened: open another
// management file or create a new one. Start-up runs it through
// CShellDialogs, so tests can answer it.
#pragma once

#include <QDialog>

class QRadioButton;

class CDlgOpenSelect : public QDialog {
    Q_OBJECT
public:
    enum Choice { OpenOther = 0, CreateNew = 1 };

    explicit CDlgOpenSelect(QWidget* parent = nullptr);

    // The chosen option; OpenOther until the user picks.
    int m_nChoice = OpenOther;

    void accept() override;

private:
    QRadioButton* m_pOpenOther = nullptr;
    QRadioButton* m_pCreateNew = nullptr;
};

// The file property sheet: the columns of one movie on four pages (base, media,
// comment and system information), edited in place. OK and Apply write every
// page that has been shown, in page order; Cancel writes nothing. The caller
// reads m_fieldsChanged afterwards to tell the skin that text fields changed.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class CPropertyPage;
class QPushButton;
class QTabWidget;

class CSheetProperty : public QDialog {
    Q_OBJECT
public:
    explicit CSheetProperty(const std::string& caption, QWidget* parent = nullptr);
    ~CSheetProperty() override;

    // The movie shown; set before the sheet runs.
    int m_movieId = 0;
    // Set by the media and comment pages when they write their columns.
    bool m_fieldsChanged = false;

    // Adds a page after the others; the sheet takes it over.
    void AddPage(CPropertyPage* page);

    // Runs the sheet modally; QDialog::Accepted after OK.
    int exec() override;
    // OK: every shown page is written, and the sheet closes when all succeeded.
    void accept() override;
    // Apply: every shown page is written; false when one could not be.
    bool Apply();

    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QPushButton* ApplyButton() const { return m_applyButton; }
    const std::vector<CPropertyPage*>& Pages() const { return m_pages; }

private:
    void OnInitDialog();
    void OnPageShown(int index);
    void UpdateApplyButton();

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    std::vector<CPropertyPage*> m_pages;
};

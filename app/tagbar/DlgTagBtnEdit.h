// The tag-button dialog ("タグボタン内容編集"; "タグボタン新規登録" for a new
// button): the title and contents of one button and, for a new one, the bar it
// goes to. It touches no file: the caller stores what it returns. Ctrl+A selects
// the contents wherever the focus is.
#pragma once

#include "app/controls/ResizeDialog.h"

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CDlgTagBtnEdit : public CResizeDialog {
    Q_OBJECT
public:
    // `editBarId` is 0 for a new button, else the bar that holds it (the list is
    // then disabled); `bars` the (title, id) of the tag bar and the group bars.
    CDlgTagBtnEdit(int editBarId, const std::vector<std::pair<std::string, int>>& bars, const std::string& title,
                   const std::string& contents, QWidget* parent = nullptr);

    // After OK.
    std::string Title() const;
    std::string Contents() const;
    // The chosen bar minus 6000 (0: the tag bar).
    int ChosenGroup() const { return m_chosenGroup; }

    QLineEdit* TitleEdit() const { return m_pTitle; }
    QPlainTextEdit* ContentsEdit() const { return m_pContents; }
    QComboBox* BarList() const { return m_pBars; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_pTitle = nullptr;
    QPlainTextEdit* m_pContents = nullptr;
    QComboBox* m_pBars = nullptr;
    int m_chosenGroup = 0;
};

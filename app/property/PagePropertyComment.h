// The property sheet's page "コメント": the movie's three comments in multi-line
// boxes. They are stored with "\n" line ends and every other character as typed.
#pragma once

#include "app/property/PropertyPage.h"

#include <array>
#include <string>

class QPlainTextEdit;

class CPagePropertyComment : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePropertyComment(QWidget* parent = nullptr);

    bool OnOK() override;

    // The text of a box as it is stored: paragraphs joined by "\n", every other
    // character (a no-break space, a line separator) kept.
    static std::string StoredText(const QPlainTextEdit& edit);

protected:
    void OnInitDialog() override;

private:
    std::array<std::string, 3> m_comments;
    std::array<QPlainTextEdit*, 3> m_edits{};
};

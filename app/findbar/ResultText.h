// The hit label of the sort bar: "  hits / total  " after each search. The frame
// puts it on its sort bar (404) and sets it when the view reports a count.
#pragma once

#include <QLabel>

#include <string>

class CResultText : public QLabel {
    Q_OBJECT
public:
    explicit CResultText(QWidget* parent = nullptr);

    void SetText(const std::string& text);
    std::string GetText() const;
};

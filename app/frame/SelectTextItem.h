// The header of a text menu (item 32851): the text the menu acts on, followed by
// "　を", in the program's dark red. It is never a command.
#pragma once

#include <QWidgetAction>

#include <string>

class QLabel;

class CSelectTextItem : public QWidgetAction {
    Q_OBJECT
public:
    CSelectTextItem(const std::string& header, QObject* parent);

    std::string Header() const;

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    std::string m_strHeader;
};

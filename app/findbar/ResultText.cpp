/*
 * Keeps the text in the QLabel itself and converts between the callers' UTF-8 strings and QString.
 */
#include "app/findbar/ResultText.h"

CResultText::CResultText(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("408"));
    setMinimumWidth(80);
    setToolTip(QStringLiteral("検索結果数 / 登録総数"));
}

void CResultText::SetText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string CResultText::GetText() const
{
    return text().toStdString();
}

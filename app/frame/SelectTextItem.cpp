/*
 * A disabled menu entry that draws its header as a coloured label, made anew for each widget Qt
 * asks for and owned by the parent passed in.
 */
#include "app/frame/SelectTextItem.h"

#include <QLabel>

CSelectTextItem::CSelectTextItem(const std::string& header, QObject* parent)
    : QWidgetAction(parent), m_strHeader(header)
{
    setText(QString::fromStdString(header));
    setEnabled(false);
}

std::string CSelectTextItem::Header() const
{
    return m_strHeader;
}

QWidget* CSelectTextItem::createWidget(QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(m_strHeader), parent);
    // Angle brackets in the text must show as typed, not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet("QLabel { color: #C01E00; padding: 3px 12px; }");
    return label;
}

/*
 * Doubles each "&" on the way in and halves it on the way out: "R&B" is set as "R&&B" and read
 * back as "R&B".
 */
#include "app/tagbar/TagBarCaption.h"

#include <QAction>

void SetTagBarCaption(QAction& action, const std::string& caption)
{
    QString shown = QString::fromStdString(caption);
    shown.replace('&', "&&");
    action.setText(shown);
    action.setIconText(shown);
}

std::string TagBarCaption(const QAction& action)
{
    QString caption = action.text();
    caption.replace("&&", "&");
    return caption.toStdString();
}

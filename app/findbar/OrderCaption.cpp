/*
 * Sets up a fixed text label with its tooltip and object name.
 */
#include "app/findbar/OrderCaption.h"

COrderCaption::COrderCaption(QWidget* parent) : QLabel(QStringLiteral("並び："), parent)
{
    setObjectName(QStringLiteral("402"));
    setToolTip(QStringLiteral("検索結果の並び順"));
}

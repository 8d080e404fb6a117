/*
 * Reads the raw text because toPlainText() would turn non-breaking spaces into ordinary ones.
 */
#include "app/controls/EditText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

std::string EditText(const QPlainTextEdit& edit)
{
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, '\n');
    text.replace(QChar::LineSeparator, '\n');
    return text.toStdString();
}

/*
 * A fixed label with a tooltip listing the query forms, one per line.
 */
#include "app/findbar/FindCaption.h"

CFindCaption::CFindCaption(QWidget* parent) : QLabel(QStringLiteral("検索："), parent)
{
    setObjectName(QStringLiteral("401"));
    // Help text only: nothing here parses a query, so a change to the search syntax needs a
    // matching edit here.
    setToolTip(QStringLiteral("検索：\n"
                              "「A B C」→ Aを含む かつ Bを含む かつ Cを含む\n"
                              "「A or B or C」 → Aか Bか Cかのどれかを含む\n"
                              "「A -B」 → Aを含むけど、Bを含まない\n"
                              "「\"A B\"」 → 「A B」という単語に完全一致\n"
                              "「* ?」 → ワイルドカードに一致\n"
                              "「{SQL}」 → SQLによるWHEREに一致"));
}

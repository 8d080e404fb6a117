#include "app/controls/ScriptEditFont.h"

#include <QApplication>
#include <QFontInfo>

QFont MakeScriptEditFont()
{
    // The application font may be set in points; its height in pixels is what
    // it really shows at.
    const int applicationPixels = QFontInfo(QApplication::font()).pixelSize();
    QFont font(QStringLiteral("IPAGothic"));
    // Without the family, fontconfig's choice for monospace takes its place.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(applicationPixels + 2);
    return font;
}

/*
 * Checks the font that MakeScriptEditFont derives from the application font in force at the time
 * of the call: family, weight, equal letter widths and a size two pixels larger. Each test changes
 * that global font first, so it declares a scope object at the top to restore it.
 */
#include "app/controls/ScriptEditFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Puts the application font back however the test ends.
class ApplicationFontScope {
public:
    ApplicationFontScope() : m_saved(QApplication::font()) {}
    ~ApplicationFontScope() { QApplication::setFont(m_saved); }
    ApplicationFontScope(const ApplicationFontScope&) = delete;
    ApplicationFontScope& operator=(const ApplicationFontScope&) = delete;

private:
    QFont m_saved;
};

TEST(ScriptEditFontTest, IsTheJapaneseMonospaceFamilyBoldAndTwoPixelsAboveTheApplicationFont)
{
    ApplicationFontScope scope;
    for (const int applicationPixels : {12, 16, 21}) {
        SCOPED_TRACE(applicationPixels);
        QFont application = QApplication::font();
        application.setPixelSize(applicationPixels);
        // Must come before MakeScriptEditFont, which follows this font: 12 pixels give 14, 16 give
        // 18 and 21 give 23.
        QApplication::setFont(application);

        QPlainTextEdit edit;
        edit.setFont(MakeScriptEditFont());
        const QFontInfo shown(edit.font());
        EXPECT_EQ(shown.family(), "IPAGothic");
        // Monospace in fontconfig's "dual" sense: every half-width letter is as wide
        // as any other (the full-width ones take about two of them).
        const QFontMetrics metrics(edit.font());
        EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
        EXPECT_TRUE(shown.bold());
        EXPECT_EQ(shown.pixelSize(), applicationPixels + 2);
    }
}

TEST(ScriptEditFontTest, FollowsAnApplicationFontSetInPoints)
{
    ApplicationFontScope scope;
    QFont application = QApplication::font();
    application.setPointSize(11);
    QApplication::setFont(application);
    // A font set in points has no pixel size of its own (QFont reports -1), so QFontInfo resolves
    // both sides to pixels.
    EXPECT_EQ(QFontInfo(MakeScriptEditFont()).pixelSize(), QFontInfo(application).pixelSize() + 2);
}

}  // namespace

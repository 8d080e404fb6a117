/*
 * Checks how a resizable dialog keeps its placement in the program's ini profile: written on
 * closing, taken up when a new dialog is first shown. The fixture gives each test a program folder
 * and an application of its own. Within a test the dialogs share one section, so a later dialog
 * meets what an earlier one, or the test itself, has stored there.
 */
#include "app/controls/ResizeDialog.h"

#include "library/document/QuazelApp.h"
#include "platform/IniProfile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr const char* kSection = "WatchEditDialog";

// The letters of the record (40, 50, 420, 310, not maximised): each byte as "A"
// plus its low four bits, then "A" plus its high four bits.
constexpr const char* kRecordLetters =
    "ICAAAAAA"   // 40 = 0x28
    "CDAAAAAA"   // 50 = 0x32
    "EKBAAAAA"   // 420 = 0x1A4
    "GDBAAAAA"   // 310 = 0x136
    "AAAAAAAA";  // 0

class ResizeDialogTest : public ::testing::Test {
protected:
    ResizeDialogTest() : m_app(std::make_unique<CQuazelApp>(m_folder.path())) {}

    static std::unique_ptr<CResizeDialog> MakeDialog()
    {
        auto dialog = std::make_unique<CResizeDialog>(kSection);
        // The dialog owns the layout and the label as their parent, so neither is deleted here.
        auto* layout = new QVBoxLayout(dialog.get());
        layout->addWidget(new QLabel("監視フォルダ", dialog.get()));
        return dialog;
    }

    // Shows the dialog and waits until the window system has it.
    static void Show(CResizeDialog& dialog)
    {
        dialog.show();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    std::string IniText() const { return ReadFileForTest(m_folder.path() + "Quazel.ini"); }
    std::string StoredLetters() const
    {
        // The default holds characters outside A-P, so a missing entry can't pass for a record.
        return m_app->Profile().GetProfileString(kSection, "WindowPlacement", "(none)");
    }

    // Declared before m_app, which is built from its path and must be destroyed before the folder.
    TempProgramFolder m_folder;
    std::unique_ptr<CQuazelApp> m_app;
};

TEST_F(ResizeDialogTest, EveryWayOfClosingWritesThePlacementInLetters)
{
    const std::vector<std::pair<const char*, std::function<void(CResizeDialog&)>>> ways = {
        {"OK", [](CResizeDialog& d) { d.accept(); }},
        {"Cancel", [](CResizeDialog& d) { d.reject(); }},
        {"Escape", [](CResizeDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the window's close", [](CResizeDialog& d) { d.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        // Emptied before each round: otherwise the letters of the round before would pass for a
        // write by this one.
        ASSERT_TRUE(m_app->Profile().WriteProfileString(kSection, "WindowPlacement", ""));
        auto dialog = MakeDialog();
        Show(*dialog);
        dialog->setGeometry(40, 50, 420, 310);
        close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(StoredLetters(), kRecordLetters);
        // Five fields of four bytes, two letters to a byte, make 40 letters.
        EXPECT_TRUE(std::regex_match(StoredLetters(), std::regex("[A-P]{40}")));
    }
    // Reads the file itself while the application still lives, so the entry must have been written
    // out by then. The section name is spelled out here and has to follow kSection.
    EXPECT_NE(IniText().find(std::string("[WatchEditDialog]\nWindowPlacement=") + kRecordLetters + "\n"),
              std::string::npos)
        << IniText();
}

TEST_F(ResizeDialogTest, ReopeningRestoresSizeAndPlace)
{
    {
        auto dialog = MakeDialog();
        Show(*dialog);
        dialog->setGeometry(40, 50, 420, 310);
        dialog->accept();
    }
    auto dialog = MakeDialog();
    Show(*dialog);
    EXPECT_EQ(dialog->geometry(), QRect(40, 50, 420, 310));
    EXPECT_FALSE(dialog->isMaximized());
    // A later show of the same dialog keeps the place the user gave it since.
    dialog->setGeometry(60, 70, 300, 200);
    // Hidden rather than closed, then shown again: a size of 420 x 310 afterwards would mean that
    // the stored record had been applied a second time.
    dialog->hide();
    Show(*dialog);
    EXPECT_EQ(dialog->size(), QSize(300, 200));
}

TEST_F(ResizeDialogTest, AMaximisedDialogReopensMaximisedOverItsNormalPlace)
{
    {
        auto dialog = MakeDialog();
        Show(*dialog);
        dialog->setGeometry(40, 50, 420, 310);
        dialog->showMaximized();
        // Runs the pending events, so that the change of state can arrive before it is checked.
        QTest::qWait(0);
        ASSERT_TRUE(dialog->isMaximized());
        dialog->reject();
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(m_app->Profile().GetProfileBinary(kSection, "WindowPlacement", bytes));
    ASSERT_EQ(bytes.size(), 20u);
    // The flag is the fifth field, after four of four bytes each, so its lowest byte is at index
    // 16.
    EXPECT_EQ(bytes[16], 1);
    // The first 32 letters are the 16 bytes of the rectangle: they must hold the normal place, not
    // the maximised one.
    EXPECT_EQ(StoredLetters().substr(0, 32), std::string(kRecordLetters).substr(0, 32));

    auto dialog = MakeDialog();
    Show(*dialog);
    EXPECT_TRUE(dialog->isMaximized());
    EXPECT_EQ(dialog->normalGeometry(), QRect(40, 50, 420, 310));
}

// Writes each field lowest byte first: 420 = 0x1A4 becomes A4 01 00 00. The cast to unsigned makes
// a negative place shift as its bit pattern, so -1000 becomes 18 FC FF FF.
std::vector<std::uint8_t> Record(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t max)
{
    std::vector<std::uint8_t> bytes;
    for (const std::int32_t field : {x, y, w, h, max}) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(field) >> shift));
    }
    return bytes;
}

TEST_F(ResizeDialogTest, ARecordThatDoesNotDecodeOrLiesOffEveryScreenIsIgnored)
{
    // The geometry a dialog gets with nothing stored, which each bad record must lead to as well.
    QRect reference;
    {
        auto dialog = MakeDialog();
        Show(*dialog);
        reference = dialog->geometry();
    }
    std::vector<std::uint8_t> old44 = Record(40, 50, 420, 310, 0);
    old44.resize(44, 0);
    old44[0] = 44;  // the old record starts with its own length
    // Spans all screens of the virtual desktop, so a place beyond its edges is off the other
    // screens too.
    const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();

    const std::vector<std::pair<const char*, std::function<void()>>> records = {
        {"an old 44-byte record",
         [&] { ASSERT_TRUE(m_app->Profile().WriteProfileBinary(kSection, "WindowPlacement", old44)); }},
        {"letters outside A-P",
         [&] { ASSERT_TRUE(m_app->Profile().WriteProfileString(kSection, "WindowPlacement", "ZZICAAAAAA")); }},
        {"right of every screen",
         [&] {
             ASSERT_TRUE(m_app->Profile().WriteProfileBinary(
                 kSection, "WindowPlacement", Record(screens.right() + 100, 50, 420, 310, 0)));
         }},
        {"above every screen",
         [&] {
             // With the top at 0, a height of 310 from -1000 ends at -691, so no part of the
             // dialog reaches a screen.
             ASSERT_TRUE(m_app->Profile().WriteProfileBinary(
                 kSection, "WindowPlacement", Record(40, screens.top() - 1000, 420, 310, 0)));
         }},
        {"an empty size",
         [&] {
             // Only the width is wrong here; the place and the flag would do.
             ASSERT_TRUE(m_app->Profile().WriteProfileBinary(kSection, "WindowPlacement", Record(40, 50, 0, 310, 0)));
         }},
        {"a maximised flag other than 0 and 1",
         [&] {
             ASSERT_TRUE(
                 m_app->Profile().WriteProfileBinary(kSection, "WindowPlacement", Record(40, 50, 420, 310, 7)));
         }},
    };
    for (const auto& [name, write] : records) {
        SCOPED_TRACE(name);
        // Replaces the entry of the round before, and runs before the dialog exists, so the dialog
        // meets this record whenever it reads.
        write();
        auto dialog = MakeDialog();
        Show(*dialog);
        EXPECT_EQ(dialog->geometry(), reference);
        EXPECT_FALSE(dialog->isMaximized());
    }
}

}  // namespace

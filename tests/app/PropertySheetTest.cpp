// The file property sheet run through the program's dialog service over a library
// filled by sqlite3, with companion programs that print a fixed fields block and
// count their runs. sqlite3 reads every result back.
#include "app/shell/AppDialogService.h"
#include "app/controls/HyperlinkStatic.h"
#include "app/property/PagePropertyBase.h"
#include "app/property/PropertyPage.h"
#include "app/property/SheetProperty.h"
#include "library/readings/RomajiTable.h"
#include "tests/app/DialogDriver.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/LogCapture.h"
#include "tests/support/ChildProcess.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The values index both the tab widget and Pages(), so they must follow the order of the sheet's
// tabs.
enum Page { kBase = 0, kMedia = 1, kComment = 2, kSystem = 3 };

const char* const kFields =
    "<fields><container>STUBCON</container><video>stub video</video><audio>stub audio</audio>"
    "<extra>stub extra</extra><movie_length>7200</movie_length><movie_size>2048</movie_size>"
    "<title>Stub Title</title><artist>Stub Artist</artist><camera>Stub Cam</camera></fields>";

// Each test opens the sheet on one movie through Run, works it from a callback while it is open,
// and afterwards checks the library with sqlite3 and the number of companion runs.
class PropertySheetTest : public LibraryFixture {
protected:
    PropertySheetTest()
    {
        m_library = m_tmp.file("lib.qz");
        m_count = m_tmp.file("runs.txt");
        // The one movie file that really exists. The other rows only name paths in the temporary
        // folder, which is enough to show their fields and lets a test ask for the hash of a file
        // that cannot be read.
        const std::string clip = m_tmp.write("clip.mp4", std::string(5000, 'c'));
        // The rows cover the edges of the display: sizes of 0 and 1 KiB, a length under a minute,
        // one of a whole hour and -1 for an unknown one. The extensions, some in capitals, drive
        // the locking on the media page.
        std::string rows = Movie(1, "clip", clip, 0, 3600) + Movie(2, "kilo", m_tmp.file("kilo.mp4"), 1, 59) +
                Movie(3, "a", m_tmp.file("a.MP3"), 10, 10) + Movie(4, "b", m_tmp.file("b.m4a"), 10, 10) +
                Movie(5, "c", m_tmp.file("c.JPG"), 10, 10) + Movie(6, "d", m_tmp.file("d.mkv"), 10, 10) +
                Movie(7, "unknown", m_tmp.file("unknown.mp4"), 1, -1);
        // Movie 1 alone gets a reading, media fields and comments, so tests can see whether a
        // stored value was kept or replaced.
        rows += "UPDATE movie SET kana='くりっぷ', roma='" + KanaToRomaji("くりっぷ") + "', title='T', artist='A', "
                "comment1='one', comment2='two', comment3='three', container='MP4' WHERE movie_id=1;";
        // Counts the statements that write the reading.
        rows += "CREATE TABLE counts (n integer);"
                "INSERT INTO counts VALUES (0);"
                "CREATE TRIGGER kana_updates AFTER UPDATE OF kana ON movie BEGIN UPDATE counts SET n = n + 1; END;";
        MakeLibrary(m_library, rows);
        // Both programs must be in place before a test presses a re-read button. The second one
        // answers with an empty block, so every re-read value seen in the tests comes from the
        // first.
        Companion("vidsonde", std::string("printf '%s' '") + kFields + "'");
        Companion("tagpeek", "printf '<fields></fields>'");
        MakeDoc();
        EXPECT_TRUE(m_doc->OnOpenDocument(m_library));
    }

    // Builds the INSERT for one row. Name and path are pasted into the SQL as they are, so callers
    // pass text without single quotes. The hash and the file date are the same for every row.
    static std::string Movie(int id, const std::string& name, const std::string& path, int sizeKib, int seconds)
    {
        return "INSERT INTO movie (movie_id, movie_name, movie_path, movie_size, movie_length, last_date, "
               "file_date, regist_date, hash) VALUES (" +
               std::to_string(id) + ", '" + name + "', '" + path + "', " + std::to_string(sizeKib) + ", " +
               std::to_string(seconds) + ", 0, '2024-05-06 07:08:09', 0, 'oldhash');";
    }

    // A companion program in the program folder: counts its run, then runs `body`.
    void Companion(const std::string& name, const std::string& body)
    {
        const std::string path = AppDir() + name;
        // Removing first makes a new file: a link of that name is replaced and not written
        // through, and a test may call this again to swap the program, as
        // FailingCompanionsKeepFieldsAndFlags does.
        fs::remove(path);
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The run is noted before the body starts, so a program that fails with "exit 1" is
        // counted as well.
        const std::string script = "#!/bin/sh\necho " + name + " >> '" + m_count + "'\n" + body + "\n";
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
        ::chmod(path.c_str(), 0755);
    }

    // Counts the lines of the shared run file, so the runs of both programs are added together.
    // The file appears with the first run; until then the count is 0.
    int CompanionRuns() const
    {
        std::FILE* f = std::fopen(m_count.c_str(), "r");
        if (f == nullptr)
            return 0;
        int lines = 0;
        // The character is kept in an int because EOF must stay distinct from every byte value.
        // The comparison adds 1 for a line feed and 0 otherwise.
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
            lines += c == '\n';
        std::fclose(f);
        return lines;
    }

    std::string Query(const std::string& sql) { return Sql(m_library, sql); }
    // The whole library as SQL text, for tests that claim nothing at all was written: a change in
    // any table shows, the trigger's counter included.
    std::string Dump() { return Sql(m_library, ".dump"); }
    // Only the movie rows, in a fixed order. Confirming the sheet can raise the trigger's counter
    // even when the values stay the same, so tests that press OK compare this instead of the dump.
    std::string Movies() { return Sql(m_library, "SELECT * FROM movie ORDER BY movie_id;"); }

    // Runs the sheet for the movie; `act` works it and must close it.
    PropertySheetChoice Run(int movieId, std::function<void(CSheetProperty&)> act)
    {
        // The callback is registered first because RunPropertySheet returns only once the sheet
        // has closed. A callback that leaves the sheet open would keep the test waiting.
        WhenShown<CSheetProperty>(std::move(act));
        PropertySheetChoice choice;
        choice.movieId = movieId;
        CAppDialogService service;
        service.RunPropertySheet(choice);
        return choice;
    }

    static void Show(CSheetProperty& sheet, Page page) { sheet.Tabs()->setCurrentIndex(page); }
    // The same id occurs on several pages (1017 is on the base, media and system pages), so a box
    // is looked up within its page and not in the whole sheet.
    static QLineEdit* Edit(CSheetProperty& sheet, Page page, int id)
    {
        auto* edit = sheet.Pages()[page]->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
        EXPECT_NE(edit, nullptr) << page << " " << id;
        return edit;
    }
    // The comment boxes are QPlainTextEdit, which Edit() would not find although their names
    // follow the same pattern.
    static QPlainTextEdit* Comment(CSheetProperty& sheet, int id)
    {
        return sheet.Pages()[kComment]->findChild<QPlainTextEdit*>(QStringLiteral("edit%1").arg(id));
    }
    static std::string Text(CSheetProperty& sheet, Page page, int id)
    {
        return Edit(sheet, page, id)->text().toStdString();
    }
    // The button has the same id on the base, media and system pages. It re-reads the fields on
    // the first two and computes the hash on the third.
    static void Press(CSheetProperty& sheet, Page page)
    {
        sheet.Pages()[page]->findChild<QPushButton*>(QStringLiteral("button1050"))->click();
    }
    // Types the text as the user would: a key that carries it.
    static void Type(QWidget* widget, const QString& text)
    {
        // Sent as a key event and not set with setText(), so the widget treats it as user input:
        // it goes in at the cursor and replaces a selection. The text is carried by the event
        // because no key code stands for kana or the special separators.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, Qt::NoModifier);
    }

    std::string m_library;
    std::string m_count;
};

TEST_F(PropertySheetTest, BasePageShowsSizesAndLengths)
{
    // Nine entries per movie: seven box texts, then whether the reading and its romaji can be
    // edited.
    std::vector<std::string> seen;
    for (int id : {1, 2, 7}) {
        Run(id, [&seen](CSheetProperty& sheet) {
            for (int box : {1017, 1027, 1028, 1023, 1024, 1025, 1019})
                seen.push_back(Text(sheet, kBase, box));
            seen.push_back(Edit(sheet, kBase, 1027)->isReadOnly() ? "ro" : "rw");
            seen.push_back(Edit(sheet, kBase, 1028)->isReadOnly() ? "ro" : "rw");
            EXPECT_EQ(sheet.OkButton()->text().toStdString(), "OK(&O)");
            EXPECT_EQ(sheet.ApplyButton()->text().toStdString(), "適用(&A)");
            EXPECT_EQ(sheet.CancelButton()->text().toStdString(), "キャンセル(&C)");
            EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
            EXPECT_EQ(sheet.windowTitle().toStdString(), "プロパティ");
            sheet.reject();
        });
    }
    // The reading is editable and the romaji is not. A size of 0 shows as a bare "0", while 1 KiB
    // shows as "1.00KB"; 3600 seconds become 01:00:00, 59 become 00:00:59, and -1 becomes dashes.
    EXPECT_EQ(seen, (std::vector<std::string>{"clip", "くりっぷ", KanaToRomaji("くりっぷ"), "0", "01:00:00", "2024-05-06 07:08:09",
                                              "MP4", "rw", "ro", "kilo", "", "", "1.00KB", "00:00:59",
                                              "2024-05-06 07:08:09", "", "rw", "ro", "unknown", "", "", "1.00KB",
                                              "--:--:--", "2024-05-06 07:08:09", "", "rw", "ro"}));
}

// The sheet opens with the room its pages were drawn for (318 x 290 dialog units,
// about 477 x 435 pixels at 96 dpi), with every tab's caption whole.
TEST_F(PropertySheetTest, OpensAtThePagesSizeWithEveryTabWhole)
{
    Run(1, [](CSheetProperty& sheet) {
        // 1.0 at 96 dpi. At 144 dpi it is 1.5, so the required width is 477 * 1.5 = 715.5, cut to
        // 715.
        const double scale = sheet.logicalDpiX() / 96.0;
        const QWidget* page = sheet.Tabs()->currentWidget();
        EXPECT_GE(page->width(), static_cast<int>(477 * scale));
        EXPECT_GE(page->height(), static_cast<int>(435 * scale));
        const QTabBar* bar = sheet.Tabs()->tabBar();
        ASSERT_EQ(bar->count(), 4);
        for (int i = 0; i < bar->count(); ++i) {
            // The right edge of each tab must lie inside the bar, otherwise the tab would be cut
            // off or reached only by scrolling. The next check makes sure the tab is also wide
            // enough for its caption.
            EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
        }
        sheet.reject();
    });
}

// A laptop's screen of 768 pixels holds the sheet: every page is the size the
// pages were drawn at and lays out within it, and the three comment boxes share
// the comment page's height.
TEST_F(PropertySheetTest, FitsALaptopScreenWithTheCommentBoxesSharingTheHeight)
{
    Run(1, [](CSheetProperty& sheet) {
        const double scale = sheet.logicalDpiX() / 96.0;
        const QSize drawn(static_cast<int>(477 * scale), static_cast<int>(435 * scale));
        for (const Page page : {kBase, kMedia, kComment, kSystem}) {
            Show(sheet, page);
            // A page gets its final size only when the pending layout events have run, so they are
            // run before anything is measured.
            QApplication::processEvents();
            const QWidget* shown = sheet.Tabs()->currentWidget();
            EXPECT_LE(shown->width(), drawn.width() + 2) << page;
            EXPECT_LE(shown->height(), drawn.height() + 2) << page;
            // Nothing of the page is squeezed below what its layout needs.
            EXPECT_LE(shown->minimumSizeHint().width(), shown->width()) << page;
            EXPECT_LE(shown->minimumSizeHint().height(), shown->height()) << page;
        }
        // Room for a title bar and a panel on a 768-pixel screen.
        EXPECT_LE(sheet.frameGeometry().height(), static_cast<int>((768 - 60) * scale));

        Show(sheet, kComment);
        QApplication::processEvents();
        std::vector<int> heights;
        for (const int id : {1017, 1019, 1020})
            heights.push_back(Comment(sheet, id)->height());
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        // Three boxes cannot always share a height evenly: 400 pixels split into 134, 133 and 133,
        // so one pixel of difference is allowed.
        EXPECT_LE(*high - *low, 1);
        // Together the boxes take most of the page: none is squeezed to a line.
        EXPECT_GE(*low * 3, sheet.Tabs()->currentWidget()->height() / 2);
        EXPECT_GE(*low, 3 * Comment(sheet, 1017)->fontMetrics().lineSpacing());
        sheet.reject();
    });
}

TEST_F(PropertySheetTest, CreditLinksOpenTheHelpSiteWhenItHasAnAddress)
{
    // The round without an address has to come first, because the second writes the address into
    // the settings, where it stays.
    for (const std::string address : {"", "https://example.org/quazel/"}) {
        if (!address.empty())
            m_app->WriteProfileString("Help", "Top", address);
        Run(1, [&address](CSheetProperty& sheet) {
            Show(sheet, kSystem);
            for (const auto& [page, name, caption] : {std::tuple{kBase, "link1026", "libvidsonde"},
                                                      std::tuple{kSystem, "link1056", "CRC-32"}}) {
                auto* link = sheet.Pages()[page]->findChild<CHyperlinkStatic*>(QString::fromLatin1(name));
                ASSERT_NE(link, nullptr) << name;
                // isHidden() tells the link's own state. isVisible() would be false for the link
                // on the base page in both rounds, since the system page is in front.
                EXPECT_EQ(link->isHidden(), address.empty()) << name;
                EXPECT_EQ(link->GetCaption(), caption) << name;
                EXPECT_EQ(link->GetHyperlink(), address) << name;
            }
            sheet.reject();
        });
    }
}

TEST_F(PropertySheetTest, MediaPageLocksBoxesByKindOfFile)
{
    struct Case {
        int movieId;
        std::string locked;  // one letter per box in order, L locked
    };
    // Both audio files lock all nine boxes, the picture locks only the last two (1019 and 1020),
    // and the video locks none. "a.MP3" and "c.JPG" show that capitals in the extension make no
    // difference.
    const Case cases[] = {{3, "LLLLLLLLL"}, {4, "LLLLLLLLL"}, {5, ".......LL"}, {6, "........."}};
    for (const Case& c : cases) {
        std::string locked;
        Run(c.movieId, [&locked](CSheetProperty& sheet) {
            Show(sheet, kMedia);
            for (int box : {1017, 1027, 1028, 1018, 1023, 1024, 1025, 1019, 1020})
                locked += Edit(sheet, kMedia, box)->isReadOnly() ? "L" : ".";
            sheet.reject();
        });
        EXPECT_EQ(locked, c.locked) << c.movieId;
    }
}

TEST_F(PropertySheetTest, EditedKanaIsStoredWithItsRomaji)
{
    std::string romaBox;
    const PropertySheetChoice choice = Run(1, [&romaBox](CSheetProperty& sheet) {
        QLineEdit* kana = Edit(sheet, kBase, 1027);
        // With everything selected, the typed text replaces the old reading instead of being
        // inserted into it.
        kana->selectAll();
        // The quote in the text checks that the value reaches the SQL properly escaped.
        Type(kana, QStringLiteral("かっぱ's"));
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.OkButton()->click();
        // The box is read after OK and still shows the old romaji: the new one is worked out for
        // storing and appears when the sheet is opened again.
        romaBox = Text(sheet, kBase, 1028);
    });
    EXPECT_EQ(romaBox, KanaToRomaji("くりっぷ"));
    // Only the base page was used, and this flag concerns the media and comment pages.
    EXPECT_FALSE(choice.fieldsChanged);
    EXPECT_EQ(Query("SELECT kana, roma FROM movie WHERE movie_id = 1;"),
              "かっぱ's|" + KanaToRomaji("かっぱ's") + "\n");
    std::string reopened;
    Run(1, [&reopened](CSheetProperty& sheet) {
        reopened = Text(sheet, kBase, 1028);
        sheet.reject();
    });
    EXPECT_EQ(reopened, KanaToRomaji("かっぱ's"));
}

TEST_F(PropertySheetTest, CommentsKeepEveryCharacterAndStoreLineFeeds)
{
    Run(1, [](CSheetProperty& sheet) {
        Show(sheet, kComment);
        QPlainTextEdit* first = Comment(sheet, 1017);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->toPlainText().toStdString(), "one");
        first->selectAll();
        Type(first, QStringLiteral("a"));
        QTest::keyClick(first, Qt::Key_Return);
        // The no-break space and the separators below must survive storing.
        // QPlainTextEdit::toPlainText() would turn the first into a plain space and U+2028 into a
        // line feed, so the text cannot simply be taken from there.
        Type(first, QString::fromUtf8("b\u00a0c"));
        QTest::keyClick(first, Qt::Key_Return, Qt::ShiftModifier);  // a line separator
        Type(first, QString::fromUtf8("d\u2028e"));
        QTest::keyClick(first, Qt::Key_Return);
        QTest::keyClick(first, Qt::Key_Return);
        Type(first, QStringLiteral("it's"));
        sheet.OkButton()->click();
    });
    // Python computes the expected UTF-8 bytes independently of the program. They are compared in
    // hex, in capitals as SQLite's hex() writes them, so that line feeds and invisible characters
    // show up in a failure.
    const ChildResult expected = RunChild(
        {"/usr/bin/python3", "-c", "print(('a\\nb\\u00a0c\\u2028d\\u2028e\\n\\nit\\'s').encode().hex().upper())"});
    // Python's print adds a line feed, which is cut off before the other two comments are
    // appended.
    EXPECT_EQ(Query("SELECT hex(comment1), comment2, comment3 FROM movie WHERE movie_id = 1;"),
              expected.out.substr(0, expected.out.size() - 1) + "|two|three\n");
    // Shown again as stored.
    Run(1, [](CSheetProperty& sheet) {
        Show(sheet, kComment);
        // toRawText() shows the document's own separators: a stored line feed comes back as a
        // paragraph break (U+2029), while a stored U+2028 stays a break within the paragraph.
        EXPECT_EQ(Comment(sheet, 1017)->document()->toRawText(),
                  QString::fromUtf8("a\u2029b\u00a0c\u2028d\u2028e\u2029\u2029it's"));
        sheet.reject();
    });
}

TEST_F(PropertySheetTest, FieldsChangedOnlyWhenTheMediaOrCommentPageWasShown)
{
    struct Case {
        std::vector<Page> shown;
        bool changed;
    };
    // Having shown the page is enough, without an edit, and going back to the base page afterwards
    // does not take it back. The base page, shown on opening, and the system page do not count.
    const Case cases[] = {
        {{}, false}, {{kSystem}, false}, {{kMedia}, true}, {{kComment}, true}, {{kComment, kBase}, true}};
    for (const Case& c : cases) {
        const std::string before = Movies();
        const PropertySheetChoice choice = Run(1, [&c](CSheetProperty& sheet) {
            for (Page page : c.shown)
                Show(sheet, page);
            sheet.OkButton()->click();
        });
        EXPECT_EQ(choice.fieldsChanged, c.changed) << c.shown.size();
        // Nothing was edited: the same values are written back.
        EXPECT_EQ(Movies(), before);
    }
}

TEST_F(PropertySheetTest, ReReadThenApplyThenOkRefreshesOnce)
{
    std::vector<std::string> shown;
    std::vector<int> runs;
    Run(1, [&](CSheetProperty& sheet) {
        // The re-read only fills the boxes and marks the sheet as changed, as the query a few
        // lines down confirms.
        Press(sheet, kBase);
        runs.push_back(CompanionRuns());
        for (int box : {1019, 1020, 1024, 1023})
            shown.push_back(Text(sheet, kBase, box));
        // Nothing is stored before the sheet is confirmed.
        EXPECT_EQ(Query("SELECT container FROM movie WHERE movie_id = 1;"), "MP4\n");
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.ApplyButton()->click();
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
        runs.push_back(CompanionRuns());
        sheet.OkButton()->click();
        runs.push_back(CompanionRuns());
    });
    // 7200 seconds show as two hours and 2048 KiB as 2.00MB.
    EXPECT_EQ(shown, (std::vector<std::string>{"STUBCON", "stub video", "02:00:00", "2.00MB"}));
    // The re-read ran the companion program once, the refresh at Apply once more,
    // OK not again.
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 2}));
    // The trigger fires whenever an UPDATE names the reading, even with an unchanged value. Apply
    // and OK together wrote it twice, so the steady run count above does not mean that OK stored
    // nothing.
    EXPECT_EQ(Query("SELECT n FROM counts;"), "2\n");
    EXPECT_EQ(Query("SELECT container, video, movie_length, movie_size, title FROM movie WHERE movie_id = 1;"),
              "STUBCON|stub video|7200|2048|Stub Title\n");
}

TEST_F(PropertySheetTest, MediaPageReReadIsStoredAfterItsBoxes)
{
    Run(1, [](CSheetProperty& sheet) {
        Show(sheet, kMedia);
        // Movie 1 has no genre, so the box holds just the typed word. The companion's answer has
        // no genre either, and the re-read below must leave this unsaved text alone.
        Type(Edit(sheet, kMedia, 1024), QStringLiteral("Jazz"));
        Press(sheet, kMedia);
        EXPECT_EQ(Text(sheet, kMedia, 1024), "Jazz");
        EXPECT_EQ(Text(sheet, kMedia, 1017), "Stub Title");
        EXPECT_EQ(Text(sheet, kMedia, 1019), "Stub Cam");
        QLineEdit* album = Edit(sheet, kMedia, 1028);
        // Typed after the re-read, so the album must be stored together with the fields the
        // re-read brought in.
        Type(album, QStringLiteral("Mine"));
        sheet.OkButton()->click();
    });
    // Title, artist and camera come from the re-read, album and genre from the keyboard, all saved
    // by the one OK.
    EXPECT_EQ(Query("SELECT title, artist, album, genre, camera FROM movie WHERE movie_id = 1;"),
              "Stub Title|Stub Artist|Mine|Jazz|Stub Cam\n");
    // One run for the re-read and one for the refresh at OK.
    EXPECT_EQ(CompanionRuns(), 2);
}

TEST_F(PropertySheetTest, AFailedUpdateIsShownAndTheSheetStaysOpen)
{
    // Makes SQLite refuse every update that names comment1, which gives a failed save with a
    // message known beforehand.
    Query("CREATE TRIGGER no_comments BEFORE UPDATE OF comment1 ON movie "
          "BEGIN SELECT RAISE(ABORT, 'コメントは書けません'); END;");
    const std::string before = Movies();
    // The answer is set up before the sheet runs because the message appears inside the click on
    // OK. It carries SQLite's name and number for the error, followed by the trigger's text.
    m_prompt.Expect("SQLITE_CONSTRAINT[19]: コメントは書けません", IDOK);
    Run(1, [](CSheetProperty& sheet) {
        Show(sheet, kComment);
        Type(Comment(sheet, 1017), QStringLiteral("lost?"));
        sheet.OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        // The typed text went in ahead of the stored "one", so only the beginning is compared. The
        // point is that the user's input is still there after the failure.
        EXPECT_TRUE(Comment(sheet, 1017)->toPlainText().startsWith(QStringLiteral("lost?")));
        // The sheet stayed open after the failed save, so it has to be closed here for Run to
        // return.
        sheet.reject();
    });
    EXPECT_EQ(Movies(), before);
}

TEST_F(PropertySheetTest, CancelAfterAReReadAndANewHashWritesNothing)
{
    const std::string before = Dump();
    std::string hash;
    Run(1, [&hash](CSheetProperty& sheet) {
        Press(sheet, kBase);
        Show(sheet, kSystem);
        EXPECT_EQ(Text(sheet, kSystem, 1017), "oldhash");
        Press(sheet, kSystem);
        hash = Text(sheet, kSystem, 1017);
        sheet.CancelButton()->click();
    });
    // Only the length and the difference from the stored hash are checked; the value itself is not
    // pinned down.
    EXPECT_EQ(hash.size(), 8u);
    EXPECT_NE(hash, "oldhash");
    // Compared over the whole library, so neither the re-read fields, the new hash nor a raised
    // trigger counter may have been written.
    EXPECT_EQ(Dump(), before);
    // The single run is the re-read. Computing the hash starts no companion, and cancelling does
    // no refresh.
    EXPECT_EQ(CompanionRuns(), 1);
}

TEST_F(PropertySheetTest, UnreadableFileHashesEmptyAndKeepsTheStoredOne)
{
    // The file of movie 2 does not exist.
    Run(2, [](CSheetProperty& sheet) {
        Show(sheet, kSystem);
        Press(sheet, kSystem);
        // The box loses "oldhash" as soon as the computation fails, but the empty result is not
        // saved by OK, as the query below shows.
        EXPECT_EQ(Text(sheet, kSystem, 1017), "");
        sheet.OkButton()->click();
    });
    EXPECT_EQ(Query("SELECT hash FROM movie WHERE movie_id = 2;"), "oldhash\n");
}

TEST_F(PropertySheetTest, FailingCompanionsKeepFieldsAndFlags)
{
    // Replaces the program the fixture put there; its runs are still counted.
    Companion("vidsonde", "exit 1");
    // One message for each of the two re-reads below. OK must not bring up a third.
    m_prompt.Expect("コーデック情報の取得に失敗しました", IDOK).Expect("コーデック情報の取得に失敗しました", IDOK);
    Run(1, [](CSheetProperty& sheet) {
        Press(sheet, kBase);
        EXPECT_EQ(Text(sheet, kBase, 1019), "MP4");
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
        // The pending flag is what would make OK run the companion again, so a failed re-read has
        // to leave it unset.
        EXPECT_FALSE(static_cast<CPagePropertyBase*>(sheet.Pages()[kBase])->IsReloadPending());
        Show(sheet, kMedia);
        Press(sheet, kMedia);
        EXPECT_EQ(Text(sheet, kMedia, 1017), "T");
        sheet.OkButton()->click();
    });
    // Only the two re-reads ran it: OK had nothing to refresh.
    EXPECT_EQ(CompanionRuns(), 2);
    EXPECT_EQ(Query("SELECT container, title FROM movie WHERE movie_id = 1;"), "MP4|T\n");
}

TEST_F(PropertySheetTest, AMissingRowShowsEmptyPagesAndWritesNothing)
{
    const std::string before = Dump();
    // No movie has the id 99. Every page is shown so that each one has to cope with the missing
    // row, both when it fills its boxes and when OK is pressed.
    Run(99, [](CSheetProperty& sheet) {
        for (Page page : {kBase, kMedia, kComment, kSystem})
            Show(sheet, page);
        EXPECT_EQ(Text(sheet, kBase, 1017), "");
        EXPECT_EQ(Text(sheet, kBase, 1023), "");
        EXPECT_EQ(Text(sheet, kMedia, 1017), "");
        EXPECT_EQ(Text(sheet, kSystem, 1017), "");
        sheet.OkButton()->click();
    });
    EXPECT_EQ(Dump(), before);
}

TEST(DefaultDialogsTest, AnswerCancelAndSaySo)
{
    // Has to exist before the calls, since it collects the warnings they log.
    LogCapture log;
    // The base service itself, without the program's overrides: each dialog answers as if
    // cancelled and logs one warning, which makes three at the end.
    DialogService defaults;
    PropertySheetChoice sheet;
    sheet.movieId = 4;
    EXPECT_FALSE(defaults.RunPropertySheet(sheet));
    EXPECT_FALSE(sheet.fieldsChanged);
    PlayerChoice player;
    player.path = "/v/a.mp4";
    EXPECT_EQ(defaults.RunPlayer(player), PlayerChoice::kCancel);
    EXPECT_FALSE(player.frame.IsValid());
    ThumbAttachChoice attach;
    attach.seconds = 12;
    EXPECT_FALSE(defaults.RunThumbAttach(attach));
    // The caller's value is left as it was, so a cancelled choice cannot be mistaken for a new
    // one.
    EXPECT_EQ(attach.seconds, 12);
    EXPECT_EQ(log.Texts(LOG_WARNING).size(), 3u);
}

}  // namespace

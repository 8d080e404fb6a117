// The thumbnail attach dialog run through the program's dialog service: pictures
// dropped or pasted into a 160 x 120 cell, the hint for an OK without a change,
// and the scene time, which keeps a cell's own seconds unless the picker is edited.
#include "app/shell/AppDialogService.h"
#include "app/player/CellPopupLayout.h"
#include "app/player/DlgThumAttach.h"
#include "shared/FitToCell.h"
#include "tests/app/DialogDriver.h"
#include "tests/library/LibraryFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimeEdit>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Compared as a whole, so the wide blank before the first line break belongs to it.
const char* const kHint =
    "サムネイルとして使用したい画像ファイルをいまのサムネイルの上にドラッグしてください。　\n"
    "シーンジャンプに使う時間もここから設定できます。\n\nサポート画像形式： jpg, bmp";

// The colours depend on the position, so a picture that was shifted, cut or scaled differently
// does not compare equal. Each channel starts again at 256: at x = 256 red is back to 0.
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    return image;
}

class ThumbAttachTest : public LibraryFixture {
protected:
    // The expected picture goes through FitToCell from the same pixels as the file, and PNG loses
    // none of them, so the dialog's result can be compared exactly. The cell's own picture already
    // has the cell's size.
    ThumbAttachTest()
    {
        m_picture = m_tmp.file("wide.png");
        Gradient(400, 100).save(QString::fromStdString(m_picture));
        m_fitted = QzImage(Gradient(400, 100));
        FitToCell(m_fitted, 160, 120);
        m_cell = QzImage(Gradient(160, 120));
    }

    // Runs the dialog over a 160 x 120 cell; `act` works it and must close it.
    bool Run(ThumbAttachChoice& choice, std::function<void(CDlgThumAttach&)> act)
    {
        // Set up before the dialog starts, because RunThumbAttach returns only after it has
        // closed.
        WhenShown<CDlgThumAttach>(std::move(act));
        choice.cell = {300, 200, 160, 120};
        CAppDialogService service;
        // True after an accepted OK, with the picture and the seconds in `choice`; false after a
        // reject.
        return service.RunThumbAttach(choice);
    }

    static void Drop(CDlgThumAttach& dialog, const std::vector<std::string>& names)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& name : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(name)));
        // The event keeps only a pointer to the data, which therefore has to live until the
        // handler is done.
        data.setUrls(urls);
        // Straight to the window's handler: the application's delivery of drops
        // wants a drag in progress.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // QObject declares event() public and the widget classes protected, hence the cast; the
        // call is virtual and still reaches the dialog.
        static_cast<QObject&>(dialog).event(&drop);
        // The drop itself is accepted even when nothing in it can be used, as with folders alone.
        EXPECT_TRUE(drop.isAccepted());
    }

    static QImage Shown(CDlgThumAttach& dialog) { return dialog.Picture()->pixmap().toImage(); }
    // Both are brought to one format first, since QImage calls pictures of different formats
    // unequal and a pixmap may come back in another one.
    static bool Same(const QImage& a, const QImage& b)
    {
        return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
    }

    // A path of exactly `width` display cells made of folders and a file name;
    // one kanji (three bytes, two cells) when asked.
    std::string PathOfWidth(std::size_t width, bool kanji)
    {
        std::string path = m_tmp.path() + "/";
        const std::string tail = std::string(kanji ? "写" : "") + ".png";
        // In cells: 写 takes two and ".png" four.
        const std::size_t tailWidth = kanji ? 6 : 4;
        // Each round uses up 101 cells, 100 letters and a slash, and the loop stops with 1 to 101
        // left, so the file name gets at least one p and no single name grows too long. The sizes
        // are unsigned: `width` must be larger than the temporary path and the tail together, or
        // the subtraction wraps.
        while (width - path.size() - tailWidth > 101) {
            path += std::string(100, 'd') + "/";
            // Each folder is made as soon as its name is complete, so its parent is already there.
            fs::create_directory(path);
        }
        // The kanji has one byte more than cells, so a path of 254 cells with it is 255 bytes
        // long.
        path += std::string(width - path.size() - tailWidth, 'p') + tail;
        return path;
    }

    std::string m_picture;
    QzImage m_fitted;
    QzImage m_cell;
};

TEST_F(ThumbAttachTest, TheWindowLiesOverTheCell)
{
    ThumbAttachChoice choice;
    Run(choice, [](CDlgThumAttach& dialog) {
        // The same rectangle that Run gives the cell, so the window must follow the shared layout.
        const CellPopupLayout layout = LayOutCellPopup(QRect(300, 200, 160, 120));
        EXPECT_EQ(dialog.geometry(), layout.window);
        EXPECT_EQ(dialog.Picture()->geometry(), QRect(0, 0, 160, 120));
        // Relative to the window: the picker starts 6 pixels below the picture's 120.
        EXPECT_EQ(dialog.TimePicker()->geometry().topLeft(), QPoint(0, 126));
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog.TimePicker()->displayFormat().toStdString(), "  HH: mm: ss");
        dialog.reject();
    });
}

TEST_F(ThumbAttachTest, AFolderAndAPictureDroppedGiveThePicture)
{
    ThumbAttachChoice choice;
    choice.seconds = 75;
    const bool ok = Run(choice, [this](CDlgThumAttach& dialog) {
        // The folder comes first, so it has to be skipped and not end the search for a picture.
        Drop(dialog, {m_tmp.path(), m_picture});
        EXPECT_TRUE(dialog.IsChanged());
        EXPECT_TRUE(Same(Shown(dialog), m_fitted.GetQImage()));
        dialog.accept();
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Same(choice.image.GetQImage(), m_fitted.GetQImage()));
    EXPECT_EQ(choice.seconds, 75);
}

TEST_F(ThumbAttachTest, OnlyFoldersOrAPictureThatDoesNotLoadChangeNothing)
{
    // The name passes for a picture; only loading it fails.
    const std::string broken = m_tmp.write("broken.png", "not a picture");
    fs::create_directory(m_tmp.file("sub"));
    ThumbAttachChoice choice;
    choice.cellImage = &m_cell;
    m_prompt.Expect(kHint, IDOK);
    const bool ok = Run(choice, [&](CDlgThumAttach& dialog) {
        Drop(dialog, {m_tmp.path(), m_tmp.file("sub")});
        Drop(dialog, {broken});
        EXPECT_FALSE(dialog.IsChanged());
        EXPECT_TRUE(Same(Shown(dialog), m_cell.GetQImage()));
        // OK without a change: the hint, and the dialog stays.
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        // The refused OK left the dialog open, and Run would not return without this.
        dialog.reject();
    });
    EXPECT_FALSE(ok);
}

TEST_F(ThumbAttachTest, NamesAreMeasuredInDisplayCells)
{
    const std::string accepted = PathOfWidth(254, true);
    const std::string refused = PathOfWidth(255, false);
    // Both paths have the same number of bytes, so a limit counted in bytes would refuse both;
    // only the cells, 254 against 255, tell them apart.
    ASSERT_EQ(accepted.size(), 255u);  // 255 bytes, 254 cells
    ASSERT_EQ(refused.size(), 255u);
    fs::copy_file(m_picture, accepted);
    fs::copy_file(m_picture, refused);
    m_prompt.Expect("パスが255文字以上のファイルは登録できません\n" + refused, IDOK);
    ThumbAttachChoice choice;
    const bool ok = Run(choice, [&](CDlgThumAttach& dialog) {
        // The refused name comes first: after its message the next one must still be tried.
        Drop(dialog, {refused, accepted});
        EXPECT_TRUE(Same(Shown(dialog), m_fitted.GetQImage()));
        dialog.accept();
    });
    EXPECT_TRUE(ok);
    // The one question is about the refused path; the OK after a change brings no hint.
    EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(ThumbAttachTest, PastesAPictureFromTheClipboard)
{
    ThumbAttachChoice choice;
    const bool ok = Run(choice, [this](CDlgThumAttach& dialog) {
        // Replaces whatever the clipboard held, so the first paste finds text and no picture.
        QGuiApplication::clipboard()->setText("no picture");
        dialog.OnPasteImage();
        EXPECT_FALSE(dialog.IsChanged());
        QGuiApplication::clipboard()->setImage(Gradient(400, 100));
        // Ctrl+V in the time picker's box pastes too.
        QLineEdit* box = dialog.TimePicker()->findChild<QLineEdit*>();
        ASSERT_NE(box, nullptr);
        // The key goes to the line edit inside the picker, which would otherwise take Ctrl+V as a
        // paste of text.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(dialog.IsChanged());
        EXPECT_TRUE(Same(Shown(dialog), m_fitted.GetQImage()));
        dialog.accept();
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Same(choice.image.GetQImage(), m_fitted.GetQImage()));
}

TEST_F(ThumbAttachTest, OnlyTheTimeChangedKeepsThePicture)
{
    struct Case {
        bool withCell;
        QImage expected;
    };
    // What a cell without a picture gives when only its time is set: black at the cell's size.
    QImage black(160, 120, QImage::Format_RGB32);
    black.fill(Qt::black);
    for (const Case& c : {Case{true, m_cell.GetQImage()}, Case{false, black}}) {
        ThumbAttachChoice choice;
        choice.cellImage = c.withCell ? &m_cell : nullptr;
        choice.seconds = 3723;  // 01:02:03
        const bool ok = Run(choice, [](CDlgThumAttach& dialog) {
            EXPECT_EQ(dialog.TimePicker()->time(), QTime(1, 2, 3));
            // An edited time alone counts as a change, so OK closes without the hint; 10 minutes
            // and 5 seconds give 605.
            dialog.TimePicker()->setTime(QTime(0, 10, 5));
            dialog.accept();
        });
        ASSERT_TRUE(ok) << c.withCell;
        EXPECT_EQ(choice.seconds, 605) << c.withCell;
        EXPECT_TRUE(Same(choice.image.GetQImage(), c.expected)) << c.withCell;
    }
}

TEST_F(ThumbAttachTest, ACellOfThirtyHoursKeepsItsTimeWhenOnlyThePictureChanges)
{
    ThumbAttachChoice choice;
    // 108000 seconds are more than a QTime can hold, so the picker stops at 23:59:59.
    choice.seconds = 30 * 3600;
    const bool ok = Run(choice, [this](CDlgThumAttach& dialog) {
        EXPECT_EQ(dialog.TimePicker()->time(), QTime(23, 59, 59));
        Drop(dialog, {m_picture});
        dialog.accept();
    });
    ASSERT_TRUE(ok);
    // Reading the untouched picker back would give 86399 and shorten the cell's time.
    EXPECT_EQ(choice.seconds, 30 * 3600);
}

}  // namespace

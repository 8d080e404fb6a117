// The flat icon button's look per state, its hover and default-button behaviour,
// and the link that opens its address only when its text is clicked.
#include "app/controls/HyperlinkStatic.h"
#include "app/tagbar/XpButton.h"
#include "tests/library/UrlCatcher.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Look = XpButtonLook;
using Bg = XpButtonLook::Background;
using Frame = XpButtonLook::Frame;
using Icon = XpButtonLook::Icon;

// A solid 16x16 square lets one pixel read from the painted button tell which icon was drawn.
QIcon Filled(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

TEST(XpButtonLookTest, EachStateHasItsLook)
{
    // The text in "what" goes into the failure message, so a failing row can be told from the
    // others.
    struct Case {
        const char* what;
        XpButtonState state;
        Look look;
    };
    // The state flags stand for hovered, pressed, focused, disabled and "has a normal icon", in
    // that order. The look's last two flags are set in the pressed and the disabled rows
    // respectively. Two rules show in the rows: a press keeps the hover look with a sunken frame
    // even after the pointer has left, and hover beats focus for the background.
    const Case cases[] = {
        {"idle", {false, false, false, false, true}, {Bg::Normal, Frame::None, Icon::Normal, false, false}},
        {"hovered", {true, false, false, false, true}, {Bg::Hover, Frame::Raised, Icon::Hover, false, false}},
        {"pressed", {true, true, false, false, true}, {Bg::Hover, Frame::Sunken, Icon::Hover, true, false}},
        {"pressed, pointer gone", {false, true, false, false, true}, {Bg::Hover, Frame::Sunken, Icon::Hover, true, false}},
        {"focused", {false, false, true, false, true}, {Bg::Focus, Frame::None, Icon::Normal, false, false}},
        {"focused and hovered", {true, false, true, false, true}, {Bg::Hover, Frame::Raised, Icon::Hover, false, false}},
        {"disabled", {false, false, false, true, true}, {Bg::Normal, Frame::None, Icon::Normal, false, true}},
        // No normal icon: the hover icon in every state.
        {"no normal icon, idle", {false, false, false, false, false}, {Bg::Normal, Frame::None, Icon::Hover, false, false}},
        {"no normal icon, focused", {false, false, true, false, false}, {Bg::Focus, Frame::None, Icon::Hover, false, false}},
        {"no normal icon, hovered", {true, false, false, false, false}, {Bg::Hover, Frame::Raised, Icon::Hover, false, false}},
        {"no normal icon, pressed", {true, true, false, false, false}, {Bg::Hover, Frame::Sunken, Icon::Hover, true, false}},
        {"no normal icon, disabled", {false, false, false, true, false}, {Bg::Normal, Frame::None, Icon::Hover, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeXpButtonLook(c.state), c.look) << c.what;
}

class XpButtonTest : public ::testing::Test {
protected:
    // Checks here use EXPECT because gtest's fatal ASSERT macros cannot be used in a constructor.
    XpButtonTest()
    {
        auto* layout = new QHBoxLayout(&m_dialog);
        m_other = new QPushButton("other", &m_dialog);
        m_button = new CXpButton(&m_dialog);
        // The fixed size makes the pixel positions in Corner and Middle valid: (20, 15) is the
        // centre of a 40x30 button.
        m_button->setFixedSize(40, 30);
        // The first icon is the one for hovering, the second the one at rest. The two differ in
        // colour so that a mix-up shows.
        m_button->SetIcon(Filled(Qt::red), Filled(Qt::green));
        m_button->m_clrHover = Qt::black;
        // Nearly black, yet different from the black hover colour, so an exact compare still tells
        // the two backgrounds apart.
        m_button->m_clrNormal = QColor(0, 10, 0);
        m_button->m_clrFocus = Qt::blue;
        layout->addWidget(m_other);
        layout->addWidget(m_button);
        m_dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
        m_dialog.activateWindow();
        // The other button takes the focus so that the tested one starts idle and not in its focus
        // colour.
        m_other->setFocus();
        QApplication::processEvents();
    }
    // Reads near the top edge, above the icon, so the result is the background. The grab paints
    // the widget at once, so no paint event has to be awaited.
    QColor Corner() { return m_button->grab().toImage().pixelColor(20, 2); }
    QColor Middle() { return m_button->grab().toImage().pixelColor(20, 15); }

    // Owns both buttons as their Qt parent, so the raw pointers below must not be deleted.
    QDialog m_dialog;
    QPushButton* m_other;
    CXpButton* m_button;
};

TEST_F(XpButtonTest, PaintsItsBackgroundAndIconByState)
{
    EXPECT_EQ(Corner(), QColor(0, 10, 0));
    EXPECT_EQ(Middle(), QColor(Qt::green));

    // The event is sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(m_button, &enter);
    ASSERT_TRUE(m_button->IsHovered());
    EXPECT_EQ(Middle(), QColor(Qt::red));
    EXPECT_EQ(Corner(), QColor(Qt::black));

    QEvent leave(QEvent::Leave);
    // The hover has to end before the focus colour can be seen, since a hovered button shows the
    // hover background even with the focus.
    QApplication::sendEvent(m_button, &leave);
    EXPECT_FALSE(m_button->IsHovered());
    m_button->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Corner(), QColor(Qt::blue));
    EXPECT_EQ(Middle(), QColor(Qt::green));

    // Without a normal icon the hover icon shows at rest too.
    m_button->SetIcon(Filled(Qt::red));
    EXPECT_EQ(Middle(), QColor(Qt::red));
}

TEST_F(XpButtonTest, LosingFocusOrBeingDisabledEndsTheHover)
{
    // The button needs the focus first, or moving it to the other button would take nothing away.
    m_button->setFocus();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(m_button, &enter);
    ASSERT_TRUE(m_button->IsHovered());
    m_other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(m_button->IsHovered());

    m_button->setFocus();
    // The same event starts a second hover, so the next check shows what disabling does and not
    // what the focus change did before.
    QApplication::sendEvent(m_button, &enter);
    m_button->setEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(m_button->IsHovered());
    EXPECT_FALSE(m_button->hasFocus());
}

TEST_F(XpButtonTest, TheDefaultButtonTakesEnter)
{
    int clicks = 0;
    QObject::connect(m_button, &QPushButton::clicked, [&] { ++clicks; });
    m_button->setDefault(true);
    // The other button still has the focus. An auto-default button in a QDialog becomes the
    // default while focused and would take Enter itself.
    m_other->setAutoDefault(false);
    QTest::keyClick(&m_dialog, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

TEST(XpButtonTooltipTest, AnEmptyTextLeavesTheTooltip)
{
    CXpButton button;
    button.SetTooltipText("再生");
    button.SetTooltipText("");
    EXPECT_EQ(button.toolTip(), "再生");
}

class HyperlinkTest : public ::testing::Test {
protected:
    // The link is a child of the window, which owns it, and fills its whole 300x30 area. A click
    // right of the text therefore still lands on the control.
    HyperlinkTest()
    {
        m_link = new CHyperlinkStatic("ヘルプサイト", &m_window);
        m_link->setGeometry(0, 0, 300, 30);
        m_window.resize(300, 30);
    }
    // Painting is what gives the text its clickable size, so tests call this before they click or
    // move. A failed ASSERT here leaves this helper but not the calling test.
    void Paint()
    {
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_link->grab();
    }
    // Measures the fixture's first caption with an underlined font, whatever caption the link has
    // by then. Adding 20 gives a point safely right of that text.
    int TextWidth() const
    {
        QFont font = m_link->font();
        font.setUnderline(true);
        return QFontMetrics(font).horizontalAdvance("ヘルプサイト");
    }

    // The list grows through the whole test, so comparing it once at the end also covers the
    // earlier clicks.
    UrlCatcher m_urls;
    QWidget m_window;
    CHyperlinkStatic* m_link;
};

TEST_F(HyperlinkTest, OnlyAClickOnTheTextOpensTheAddress)
{
    m_link->SetHyperlink("https://help.example.org/");
    // Not painted yet: the text has no size, so nothing opens.
    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_urls.Opened().empty());

    Paint();
    // The same height as a hit, but 20 pixels past the end of the text.
    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(TextWidth() + 20, 5));
    EXPECT_TRUE(m_urls.Opened().empty());
    QTest::mouseClick(m_link, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_urls.Opened().empty());
    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_urls.Opened(), (std::vector<std::string>{"https://help.example.org/"}));
}

TEST_F(HyperlinkTest, TheHandShowsOverTheTextOnly)
{
    Paint();
    QTest::mouseMove(m_link, QPoint(5, 5));
    // A second move, one pixel on, gives the link a move that both starts and ends over its text.
    QTest::mouseMove(m_link, QPoint(6, 5));
    EXPECT_EQ(m_link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(m_link, QPoint(TextWidth() + 20, 5));
    EXPECT_EQ(m_link->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(HyperlinkTest, OnlyWebAddressesOpen)
{
    Paint();
    // The one address that may open comes last. The final compare thus shows that the three before
    // it opened nothing, although each got the same click on the text.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "", "http://ok.example/"}) {
        m_link->SetHyperlink(address);
        QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(m_urls.Opened(), (std::vector<std::string>{"http://ok.example/"}));
}

TEST_F(HyperlinkTest, ANewCaptionIsMeasuredAgain)
{
    Paint();
    // The new caption has 14 characters where the old one has 6. The click at the old width plus
    // 20 misses the old text but hits the new one.
    m_link->SetCaption("とても長いヘルプサイトの名前");
    // Repaints so that the new text is measured before the click.
    m_link->grab();
    m_link->SetHyperlink("https://help.example.org/");
    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(TextWidth() + 20, 5));
    EXPECT_EQ(m_urls.Opened().size(), 1u);
}

}  // namespace

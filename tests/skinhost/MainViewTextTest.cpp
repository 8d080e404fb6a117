// What the main view reads and writes as text, without a browser: the skin's
// configuration records, the loaded share in status pane 6 and the event texts.
#include "skinhost/mainview/MainView.h"
#include "skinhost/html/SkinConfig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The expected result for one configuration text. An empty optional stands for a record that isn't
// there or can't be read, which differs from a record with the value 0 or false. The version has
// no such state and is 0 in both cases.
struct ConfigCase {
    const char* text;
    int version;
    std::optional<std::string> scrollId;
    std::optional<int> thumbRows;
    std::optional<bool> multiSelect;
    std::optional<int> scrollMode;
};

class SkinConfigParse : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(SkinConfigParse, ReadsTheRecordsItKnows)
{
    const ConfigCase& c = GetParam();
    const SkinConfig config = ParseSkinConfig(c.text);
    EXPECT_EQ(config.version, c.version);
    EXPECT_EQ(config.scrollId, c.scrollId);
    EXPECT_EQ(config.thumbRows, c.thumbRows);
    EXPECT_EQ(config.multiSelect, c.multiSelect);
    EXPECT_EQ(config.scrollMode, c.scrollMode);
}

// Names match in any case, values come out in lower case ("Pane" gives "pane") and blanks around
// either are dropped. A piece without a colon, such as "thum-width 320", is skipped. The last of
// two equal names wins, so version 1 followed by -1 gives -1. Numbers end at the first foreign
// character: "2x" is 2.
INSTANTIATE_TEST_SUITE_P(
    Records, SkinConfigParse,
    ::testing::Values(
        ConfigCase{"Skin-Version : 2;SCROLL-ID:Pane", 2, "pane", {}, {}, {}},
        ConfigCase{"skin-version:1;thum-width 320;thum-row:4", 1, {}, 4, {}, {}},
        ConfigCase{";;skin-version:1;;", 1, {}, {}, {}, {}},
        ConfigCase{"skin-version:1;thum-column:3", 1, {}, {}, {}, {}},
        ConfigCase{"skin-version:abc;seamless-scroll: 2x;multi-select:0", 0, {}, {}, false, 2},
        ConfigCase{"skin-version:1;skin-version:-1;unknown:5;multi-select: 7", -1, {}, {}, true, {}},
        ConfigCase{"", 0, {}, {}, {}, {}},
        ConfigCase{"\n skin-version:\t+3 ;\n scroll-id : body ", 3, "body", {}, {}, {}}));

TEST(SkinConfigInt, ReadsLikeAtoiAndClamps)
{
    EXPECT_EQ(ParseConfigInt("  -12abc"), -12);
    EXPECT_EQ(ParseConfigInt("x1"), 0);
    EXPECT_EQ(ParseConfigInt("99999999999999999999"), 2147483647);
    // Written as a subtraction because 2147483648 is too large for an int literal.
    EXPECT_EQ(ParseConfigInt("-99999999999999999999"), -2147483647 - 1);
}

// The loaded rows run from top to bottom among the hits; a top of -1 means that they start at the
// beginning.
struct ShareCase {
    int mode, top, bottom, hits;
    const char* text;
};

TEST(LoadedShare, PaneSixShowsTheLoadedPartOfTheHits)
{
    // Without hits the text is empty, so nothing is divided by zero. Shares are cut, not rounded:
    // 2 of 3 gives 66%. Mode 2 shows both ends: 498 and 510 of 1000 give "49-51%", and a top of -1
    // counts as 0.
    const ShareCase cases[] = {
        {0, -1, 0, 0, ""},        {1, -1, 0, 0, ""},          {2, -1, 0, 0, ""},
        {0, -1, 100, 1000, "10%"}, {1, -1, 3, 3, "100%"},      {1, -1, 1, 3, "33%"},
        {2, 498, 510, 1000, "49-51%"}, {2, -1, 10, 30, "0-33%"}, {1, -1, 2, 3, "66%"},
    };
    for (const ShareCase& c : cases)
        EXPECT_EQ(CMainView::FormatLoadedShare(c.mode, c.top, c.bottom, c.hits), c.text)
            << c.mode << " " << c.top << " " << c.bottom << " " << c.hits;
}

TEST(EventTexts, EscapeWhatTheyEmbed)
{
    EXPECT_EQ(CMainView::EventSetSelect(7, true), "qz.onSetSelect(7, 1)");
    EXPECT_EQ(CMainView::EventSetFocus(0, false), "qz.onSetFocus(0, 0)");
    EXPECT_EQ(CMainView::EventUpdate("{a}", "it's"), "qz.onUpdate([{a}], 'it\\'s')");
    // The tags are split at line ends and empty pieces are dropped, so the outer line breaks leave
    // no empty tag. Each one is then escaped as HTML, with a blank turned into &nbsp;.
    EXPECT_EQ(CMainView::EventModifyTags(3, "\r\na<b\r\nc d\r\n"), "qz.onModifyTags(3, [\"a&lt;b\", \"c&nbsp;d\"])");
    EXPECT_EQ(CMainView::EventModifyTags(3, ""), "qz.onModifyTags(3, [])");
    EXPECT_EQ(CMainView::EventModifyTags(4, "x\ry\n\nz"), "qz.onModifyTags(4, [\"x\", \"y\", \"z\"])");
    EXPECT_EQ(CMainView::EventModifyPath(5, "", "/a'b/", "n", ".mp4", "かな"),
              "qz.onModifyPath(5, '', '/a\\'b/', 'n', '.mp4', 'かな')");
    // The escaped quotes keep the whole text inside its string literal; unescaped, the first one
    // would end it and the rest would run as script.
    EXPECT_EQ(CMainView::EventInfoBar("');alert(1);('", 4), "qz.infoBarImpl('\\');alert(1);(\\'', 4)");
    EXPECT_EQ(CMainView::EventCreateThum("{o}", -1), "qz.onCreateThum({o}, -1)");
}

}  // namespace

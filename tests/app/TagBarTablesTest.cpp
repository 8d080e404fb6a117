// The tag bar's rules that need no library: what a row becomes, the header of a
// text menu, the group ids the editor gives new groups, and the moves of the
// editor's tree.
#include "app/tagbar/TagBarRows.h"
#include "app/frame/TextMenu.h"
#include "app/tagbar/TagBarTree.h"
#include "app/tagbar/TagGroupIds.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The text and folder flag of one item, with the kind ClassifyTagBarItem must give it.
struct KindCase {
    const char* title;
    const char* contents;
    bool isFolder;
    TagBarKind kind;
};

class TagBarKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(TagBarKindOf, FollowsTheTextInTheOrderOfTheTests)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(ClassifyTagBarItem(c.title, c.contents, c.isFolder), c.kind);
}

// Contents hide the title: "$menu::file" mirrors a menu while the contents are empty and becomes a
// plain button once they are "other". The menu text is tested before the folder flag, so
// "$menu::view" marked as a folder is still a MenuMirror. A single colon does not make the prefix,
// and a script has no kind of its own.
INSTANTIATE_TEST_SUITE_P(Cases, TagBarKindOf, ::testing::Values(
    KindCase{"★", "", false, TagBarKind::Button},
    KindCase{"$menu::file", "", false, TagBarKind::MenuMirror},
    KindCase{"t", "$menu::File", false, TagBarKind::MenuMirror},
    KindCase{"$menu::file", "other", false, TagBarKind::Button},
    KindCase{"$menu:file", "", false, TagBarKind::Button},
    KindCase{"t", "/data/videos", true, TagBarKind::ShellFolder},
    KindCase{"t", "$menu::view", true, TagBarKind::MenuMirror},
    KindCase{"t", "qz://x()", false, TagBarKind::Button}));

TEST(TagBarTextTest, IsTheContentsElseTheTitleAndScriptsAreMarkedByTheirFirstFiveBytes)
{
    EXPECT_EQ(TagBarText("title", ""), "title");
    EXPECT_EQ(TagBarText("title", "contents"), "contents");
    EXPECT_TRUE(IsScriptText("qz://x()"));
    EXPECT_TRUE(IsScriptText("qz://"));
    EXPECT_FALSE(IsScriptText("QZ://x()"));
    EXPECT_FALSE(IsScriptText("qz:/"));
    EXPECT_FALSE(IsScriptText(" qz://x()"));
}

struct HeaderCase {
    std::string text;
    std::string header;
};

class TextMenuHeaderOf : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TextMenuHeaderOf, CutsAtADisplayWidthOfTwentyWithoutSplittingACharacter)
{
    EXPECT_EQ(TextMenuHeader(GetParam().text), GetParam().header);
}

// The text may be a character of several UTF-8 bytes, which the count constructor of std::string
// could not repeat.
std::string RepeatText(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// The limit counts display cells, not bytes or characters. Ten 漢 of two cells each fill the 20
// exactly and stay uncut; after 19 a's a 漢 would reach 21, so the cut falls before it. A halfwidth
// ｱ takes three bytes but one cell, so 20 of them stay. The dots and the closing mark come on top
// of the 20, and the dots appear just when something was cut.
INSTANTIATE_TEST_SUITE_P(Cases, TextMenuHeaderOf, ::testing::Values(
    HeaderCase{"★★★", "★★★　を"},
    HeaderCase{RepeatText("漢", 30), RepeatText("漢", 10) + "...　を"},
    HeaderCase{RepeatText("a", 19) + "漢", RepeatText("a", 19) + "...　を"},
    HeaderCase{RepeatText("a", 20), RepeatText("a", 20) + "　を"},
    HeaderCase{RepeatText("a", 21), RepeatText("a", 20) + "...　を"},
    HeaderCase{RepeatText("ｱ", 25), RepeatText("ｱ", 20) + "...　を"},
    HeaderCase{RepeatText("漢", 10), RepeatText("漢", 10) + "　を"}));

struct IdsCase {
    const char* name;
    int groupPos;
    std::set<int> used;
    int newGroups;
    std::vector<int> ids;   // fewer than newGroups: the rest found none
    // Compared only when all the requested ids were found, so the 0 in the rows that run out is
    // not checked.
    int stored;
};

class TagGroupIdsFrom : public ::testing::TestWithParam<IdsCase> {};

TEST_P(TagGroupIdsFrom, SkipsTheIdsInUseAndWrapsAfter999)
{
    const IdsCase& c = GetParam();
    // One object serves all the calls of a row, so an id it has handed out must count as taken for
    // the next call, although the test never adds it to the used set.
    CTagGroupIds ids(c.groupPos, c.used);
    std::vector<int> got;
    for (int i = 0; i < c.newGroups; ++i) {
        const std::optional<int> id = ids.Next();
        if (!id)
            break;
        got.push_back(*id);
    }
    EXPECT_EQ(got, c.ids);
    // A shorter list means that Next ran out; the position to store is then left open.
    if (got.size() == static_cast<std::size_t>(c.newGroups)) {
        EXPECT_EQ(ids.Pos(), c.stored);
    }
}

// Fills the whole range a group id can have, both ends included.
std::set<int> AllIds()
{
    std::set<int> ids;
    for (int i = 1; i <= 999; ++i)
        ids.insert(i);
    return ids;
}

// From 5 with 5 and 6 in use the ids are 7 and 8, and 9 is stored. Giving 999 stores 1, not 1000.
// From 998 with 998, 999 and 1 in use, the search wraps and gives 2. OneLeft finds 500 by wrapping
// back from 1 or going up to it, and its second call finds nothing, since 500 is now taken.
INSTANTIATE_TEST_SUITE_P(Cases, TagGroupIdsFrom, ::testing::Values(
    IdsCase{"FiveWithFiveAndSixInUse", 5, {5, 6}, 2, {7, 8}, 9},
    IdsCase{"LastIdFree", 999, {}, 1, {999}, 1},
    IdsCase{"WrapsPastUsedLast", 998, {998, 999, 1}, 1, {2}, 3},
    IdsCase{"AllInUse", 5, AllIds(), 1, {}, 0},
    IdsCase{"OneLeft", 1, [] { auto s = AllIds(); s.erase(500); return s; }(), 2, {500}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagGroupPosTest, ABadStoredValueStartsAtOne)
{
    struct Case {
        std::optional<std::string> stored;
        int pos;
        bool valid;
    };
    // A missing row and an empty text both start at 1, but only the missing row counts as valid.
    // The whole text must be a number from 1 to 999: "5x" and " 5" are refused rather than read as
    // 5.
    const Case cases[] = {{std::nullopt, 1, true}, {"5", 5, true},   {"999", 999, true}, {"x", 1, false},
                          {"", 1, false},           {"0", 1, false}, {"1000", 1, false}, {"-3", 1, false},
                          {"5x", 1, false},         {" 5", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(no row)"));
        // Starts false for each case, so a true can only come from the call.
        bool valid = false;
        EXPECT_EQ(CTagGroupIds::ParseGroupPos(c.stored, valid), c.pos);
        EXPECT_EQ(valid, c.valid);
    }
}

// The tree: tag t1, group g (with tags a, b and subgroup s holding c), tag t2.
struct SampleTree {
    SampleTree()
    {
        // A new item has no parent; adding it hands it to the tree or to its parent item, which
        // deletes it later. A parent must therefore be made before its children, and the order of
        // the calls is the order of the siblings.
        auto add = [this](QTreeWidgetItem* parent, const char* text, bool group) {
            QTreeWidgetItem* item = CTagBarTree::NewItem(text, group, 0, QString());
            if (parent == nullptr)
                tree.addTopLevelItem(item);
            else
                parent->addChild(item);
            return item;
        };
        t1 = add(nullptr, "t1", false);
        g = add(nullptr, "g", true);
        a = add(g, "a", false);
        b = add(g, "b", false);
        s = add(g, "s", true);
        c = add(s, "c", false);
        t2 = add(nullptr, "t2", false);
    }

    // The tree as text: children in parentheses.
    std::string Shape(QTreeWidgetItem* parent = nullptr) const
    {
        // The invisible root holds the top-level items as its children, so one loop serves every
        // depth.
        if (parent == nullptr)
            parent = tree.invisibleRootItem();
        std::string out;
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            if (!out.empty())
                out += " ";
            out += child->text(0).toStdString();
            // A group without children prints like a tag, with no parentheses.
            if (child->childCount() > 0)
                out += "(" + Shape(child) + ")";
        }
        return out;
    }

    QTreeWidget tree;
    // Borrowed from the tree, which owns the items.
    QTreeWidgetItem *t1, *g, *a, *b, *s, *c, *t2;
};

struct MoveCase {
    const char* name;
    // A pointer to a member, because the rows are made before any SampleTree exists; each test
    // applies it to its own tree.
    QTreeWidgetItem* SampleTree::*item;
    QTreeWidgetItem* SampleTree::*target;   // null: dropped where there is no item
    bool ctrl;
    bool moves;
    const char* shape;
};

class TagBarTreeMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TagBarTreeMove, MovesAfterTheTargetOrIntoAGroupWithCtrl)
{
    const MoveCase& k = GetParam();
    SampleTree sample;
    QTreeWidgetItem* item = sample.*(k.item);
    QTreeWidgetItem* target = k.target != nullptr ? sample.*(k.target) : nullptr;
    QTreeWidgetItem* moved = CTagBarTree::MoveItem(sample.tree, item, target, k.ctrl);
    EXPECT_EQ(moved != nullptr, k.moves);
    if (moved != nullptr) {
        // The very same item must come back, moved and not copied, so pointers to it stay good.
        EXPECT_EQ(moved, item);
    }
    // Checked after a refused move too, when the tree must be as it was built.
    EXPECT_EQ(sample.Shape(), k.shape);
}

// Ctrl matters only on a group: t1 dropped on g with Ctrl becomes its last child, without Ctrl its
// next sibling. On tag a both ways put t2 right after a. A group cannot go to itself or below
// itself, at whatever depth: c lies two levels under g. With no target the item goes to the end of
// the top level.
INSTANTIATE_TEST_SUITE_P(Cases, TagBarTreeMove, ::testing::Values(
    MoveCase{"NoTarget", &SampleTree::a, nullptr, false, true, "t1 g(b s(c)) t2 a"},
    MoveCase{"GroupWithCtrl", &SampleTree::t1, &SampleTree::g, true, true, "g(a b s(c) t1) t2"},
    MoveCase{"GroupWithoutCtrl", &SampleTree::t1, &SampleTree::g, false, true, "g(a b s(c)) t1 t2"},
    MoveCase{"ATag", &SampleTree::t2, &SampleTree::a, false, true, "t1 g(a t2 b s(c))"},
    MoveCase{"ATagWithCtrl", &SampleTree::t2, &SampleTree::a, true, true, "t1 g(a t2 b s(c))"},
    MoveCase{"AGroupWithItsChildren", &SampleTree::s, &SampleTree::t2, false, true, "t1 g(a b) t2 s(c)"},
    MoveCase{"OwnDescendant", &SampleTree::g, &SampleTree::c, false, false, "t1 g(a b s(c)) t2"},
    MoveCase{"OwnSubgroupWithCtrl", &SampleTree::g, &SampleTree::s, true, false, "t1 g(a b s(c)) t2"},
    MoveCase{"Itself", &SampleTree::g, &SampleTree::g, true, false, "t1 g(a b s(c)) t2"},
    MoveCase{"OutOfItsGroup", &SampleTree::a, &SampleTree::t1, false, true, "t1 a g(b s(c)) t2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagBarTreeMoveTest, NoItemMovesNothing)
{
    SampleTree sample;
    EXPECT_EQ(CTagBarTree::MoveItem(sample.tree, nullptr, sample.g, false), nullptr);
    EXPECT_EQ(sample.Shape(), "t1 g(a b s(c)) t2");
}

}  // namespace

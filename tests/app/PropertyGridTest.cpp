// The settings grid on its own: its kinds and their editors, finding, hiding and
// selecting rows, the change notice, the divider, and the two browse rows.
#include "app/controls/CustomItemDirBox.h"
#include "app/controls/CustomItemFileBox.h"
#include "app/controls/PropertyGrid.h"
#include "tests/app/DialogDriver.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test adds its own rows to one shared category, works them through the editor or through the
// item, and then compares the log of change notices as a whole. Because the log is compared in
// order, a notice that is missing, doubled or early fails the test just as a wrong value does.
class PropertyGridTest : public ::testing::Test {
protected:
    PropertyGridTest()
    {
        m_grid.resize(400, 300);
        // Connected before any row exists, so a notice sent while a row is being added would land
        // in the log too. Caption and value are read when the notice arrives, which means the item
        // must already hold the new value by then.
        QObject::connect(&m_grid, &CPropertyGrid::valueChanged,
                         [this](CPropertyGridItem* item) { changes.push_back(item->GetCaption() + "=" + item->GetValue()); });
        m_category = m_grid.AddCategory("基本", "基本の設定");
    }
    // Needed by tests that ask about visibility, focus or column widths: a child of a window that
    // is not shown reports isVisible() as false whatever its own state.
    void Show()
    {
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }

    CPropertyGrid m_grid;
    CPropertyGrid::Category* m_category;
    std::vector<std::string> changes;
};

TEST_F(PropertyGridTest, EachKindEditsItsValueInTheValueColumn)
{
    CPropertyGridItem* flag = m_grid.AddBool(m_category, "旗", true, "");
    CPropertyGridItem* count = m_grid.AddNumber(m_category, "数", 7, "");
    CPropertyGridItem* text = m_grid.AddText(m_category, "文", "abc", "");
    CPropertyGridItem* suggest = m_grid.AddSuggest(m_category, "候補", "", {"/start <ms>", "<file>"}, "");
    CPropertyGridItem* list = m_grid.AddList(m_category, "一覧", "音楽ファイル", {"動画ファイル", "音楽ファイル"}, "");
    CPropertyGridItem* fixed = m_grid.AddReadOnly(m_category, "固定", "avi,wmv", "");
    Show();

    auto* flagBox = qobject_cast<QComboBox*>(flag->GetEditor());
    ASSERT_NE(flagBox, nullptr);
    EXPECT_EQ(flagBox->currentText(), "はい");
    EXPECT_EQ(flagBox->count(), 2);
    flagBox->setCurrentText("いいえ");
    EXPECT_FALSE(flag->GetBool());

    // The number editor is a container around the spin box, so the box is looked up among its
    // children, while the plain text and list editors are cast directly.
    auto* spin = count->GetEditor()->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), INT_MIN);
    EXPECT_EQ(spin->maximum(), INT_MAX);
    // Without a slider range the row gets the box alone; ASliderFollowsTheBoxWithinItsRange covers
    // the other case.
    EXPECT_EQ(count->GetEditor()->findChild<QSlider*>(), nullptr);
    spin->setValue(-3);
    EXPECT_EQ(count->GetNumber(), -3);

    auto* edit = qobject_cast<QLineEdit*>(text->GetEditor());
    ASSERT_NE(edit, nullptr);
    // setText() emits textChanged but not textEdited or editingFinished, so the row has to take
    // the value on every change of the text, not when editing ends.
    edit->setText("xyz");
    EXPECT_EQ(text->GetValue(), "xyz");

    auto* suggestBox = qobject_cast<QComboBox*>(suggest->GetEditor());
    ASSERT_NE(suggestBox, nullptr);
    EXPECT_TRUE(suggestBox->isEditable());
    EXPECT_EQ(suggestBox->currentText(), "");
    // Picking an entry and typing free text are two ways into the same value, and each gives a
    // notice of its own in the log below.
    suggestBox->setCurrentIndex(1);
    EXPECT_EQ(suggest->GetValue(), "<file>");
    suggestBox->lineEdit()->setText("free text");
    EXPECT_EQ(suggest->GetValue(), "free text");

    auto* listBox = qobject_cast<QComboBox*>(list->GetEditor());
    ASSERT_NE(listBox, nullptr);
    EXPECT_FALSE(listBox->isEditable());
    listBox->setCurrentIndex(0);
    EXPECT_EQ(list->GetValue(), "動画ファイル");

    auto* fixedEdit = qobject_cast<QLineEdit*>(fixed->GetEditor());
    ASSERT_NE(fixedEdit, nullptr);
    EXPECT_TRUE(fixedEdit->isReadOnly());
    EXPECT_EQ(fixedEdit->text(), "avi,wmv");

    // Five edited rows give six entries, since the suggestion row was changed twice. The read-only
    // row adds none, and neither does adding the rows or giving them their first values.
    EXPECT_EQ(changes, (std::vector<std::string>{"旗=いいえ", "数=-3", "文=xyz", "候補=<file>", "候補=free text",
                                                 "一覧=動画ファイル"}));
}

TEST_F(PropertyGridTest, SettingAValueShowsItAndReportsOnlyAChange)
{
    CPropertyGridItem* count = m_grid.AddNumber(m_category, "数", 1, "");
    CPropertyGridItem* flag = m_grid.AddBool(m_category, "旗", false, "");
    // The row already holds 1, so this call must stay silent; the log at the end has three entries
    // for four calls.
    count->SetNumber(1);
    count->SetValue("42");
    flag->SetBool(true);
    flag->SetValue("yes");   // anything but "はい" is off
    EXPECT_EQ(count->GetEditor()->findChild<QSpinBox*>()->value(), 42);
    EXPECT_EQ(qobject_cast<QComboBox*>(flag->GetEditor())->currentText(), "いいえ");
    EXPECT_EQ(changes, (std::vector<std::string>{"数=42", "旗=はい", "旗=いいえ"}));
}

TEST_F(PropertyGridTest, ASliderFollowsTheBoxWithinItsRange)
{
    // The item is built by hand because its slider range is set before the grid takes it over.
    // After the move the grid owns it, and only the pointer that AddItem returns may be used.
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, "数", "10");
    item->SetSliderRange(0, 30);
    CPropertyGridItem* count = m_grid.AddItem(m_category, std::move(item));
    auto* slider = count->GetEditor()->findChild<QSlider*>();
    auto* spin = count->GetEditor()->findChild<QSpinBox*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 30);
    EXPECT_EQ(slider->value(), 10);
    // The slider moves the box and the box moves the slider, yet one step to 25 may be reported
    // only once.
    slider->setValue(25);
    EXPECT_EQ(spin->value(), 25);
    EXPECT_EQ(count->GetNumber(), 25);
    // A number past the slider's end stays as typed.
    spin->setValue(99);
    // QSlider clamps 99 to its maximum of 30. That 30 must not travel back into the box, or the
    // log would go on with "数=30" and the typed number would be lost.
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(count->GetNumber(), 99);
    EXPECT_EQ(changes, (std::vector<std::string>{"数=25", "数=99"}));
}

TEST_F(PropertyGridTest, LineBreaksAreDroppedAsTypedOrPasted)
{
    CPropertyGridItem* text = m_grid.AddText(m_category, "文", "", "");
    CPropertyGridItem* suggest = m_grid.AddSuggest(m_category, "候補", "", {}, "");
    auto* edit = qobject_cast<QLineEdit*>(text->GetEditor());
    // insert() puts the text in at the cursor, as a paste does. One carriage return and two line
    // feeds go, leaving "abc" in both the value and the box.
    edit->insert("a\r\nb\nc");
    EXPECT_EQ(text->GetValue(), "abc");
    EXPECT_EQ(edit->text(), "abc");
    // The same rule holds when the value is set from code and not through the editor.
    text->SetValue("x\ny");
    EXPECT_EQ(text->GetValue(), "xy");
    qobject_cast<QComboBox*>(suggest->GetEditor())->lineEdit()->insert("1\n2");
    EXPECT_EQ(suggest->GetValue(), "12");
}

TEST_F(PropertyGridTest, AListKeepsAValueThatIsNoneOfItsChoices)
{
    CPropertyGridItem* list = m_grid.AddList(m_category, "一覧", "古い種類", {"動画ファイル", "カスタム"}, "");
    auto* box = qobject_cast<QComboBox*>(list->GetEditor());
    // The unknown value is shown as the current one instead of falling back to the first choice,
    // and showing it counts as no change.
    EXPECT_EQ(box->currentText(), "古い種類");
    EXPECT_EQ(list->GetValue(), "古い種類");
    EXPECT_TRUE(changes.empty());
    box->setCurrentText("カスタム");
    EXPECT_EQ(list->GetValue(), "カスタム");
}

TEST_F(PropertyGridTest, RowsAreFoundHiddenAndSelectedByCaption)
{
    CPropertyGridItem* first = m_grid.AddBool(m_category, "一", true, "一つ目の説明");
    CPropertyGridItem* second = m_grid.AddText(m_category, "二", "", "二つ目の説明");
    auto* closed = m_grid.AddCategory("閉", "閉じた分類", false);
    m_grid.AddText(closed, "三", "", "");
    Show();

    EXPECT_EQ(m_grid.FindItem("二"), second);
    EXPECT_EQ(m_grid.FindItem("四"), nullptr);
    EXPECT_TRUE(m_grid.IsExpanded(m_category));
    EXPECT_FALSE(m_grid.IsExpanded(closed));

    // The events are run after each switch so that the tree has laid out its rows before the
    // editor's visibility is asked for.
    second->SetHidden(true);
    QApplication::processEvents();
    EXPECT_TRUE(second->IsHidden());
    EXPECT_FALSE(second->GetEditor()->isVisible());
    // Hiding affects only the display: a search by caption still finds the row.
    EXPECT_EQ(m_grid.FindItem("二"), second);
    second->SetHidden(false);
    QApplication::processEvents();
    EXPECT_TRUE(second->GetEditor()->isVisible());

    first->Select();
    EXPECT_EQ(m_grid.GetSelectedItem(), first);
    EXPECT_EQ(m_grid.GetDescriptionText(), "一\n一つ目の説明");
    // Clicking into a value selects its row.
    second->GetEditor()->setFocus();
    // The selection follows the focus, so the focus event must be delivered before the selected
    // row is read.
    QApplication::processEvents();
    EXPECT_EQ(m_grid.GetSelectedItem(), second);
    EXPECT_EQ(m_grid.GetDescriptionText(), "二\n二つ目の説明");
}

TEST_F(PropertyGridTest, TheDividerKeepsItsShareOfTheWidth)
{
    m_grid.AddText(m_category, "文", "", "");
    m_grid.SetDividerPosition(0.45);
    Show();
    // Measured anew on each call, because the viewport changes with the resize below.
    auto width = [this] { return m_grid.Tree()->viewport()->width(); };
    // The column is whole pixels wide, hence the tolerance: a viewport of 390 gives 175.5, and 175
    // or 176 both pass.
    EXPECT_NEAR(m_grid.Tree()->header()->sectionSize(0), width() * 0.45, 1.0);
    m_grid.resize(700, 300);
    QApplication::processEvents();
    EXPECT_NEAR(m_grid.Tree()->header()->sectionSize(0), width() * 0.45, 1.0);
}

TEST_F(PropertyGridTest, TheBrowseRowsAskTheChooserAndTakeTheChoice)
{
    ScriptedChooser chooser;
    CPropertyGridItem* file = m_grid.AddItem(m_category, std::make_unique<CCustomItemFileBox>("パス", "/opt/old"));
    CPropertyGridItem* folder = m_grid.AddItem(m_category, std::make_unique<CCustomItemDirBox>("フォルダ", "/srv/x"));
    Show();

    // The answers are used up in order by the four requests below: file button, file call, folder
    // button, folder call. An empty answer stands for a cancelled dialog and must leave the value
    // alone.
    chooser.answers = {"/usr/bin/mpv", "", "/srv/thumbs", ""};
    file->GetEditor()->findChild<QToolButton*>()->click();
    ASSERT_EQ(chooser.fileFilters.size(), 1u);
    EXPECT_EQ(chooser.fileFilters[0].label, "すべてのファイル");
    EXPECT_EQ(chooser.fileFilters[0].pattern, "*");
    EXPECT_EQ(chooser.fileStarts, (std::vector<std::string>{"/opt/old"}));
    EXPECT_EQ(file->GetValue(), "/usr/bin/mpv");
    EXPECT_EQ(file->GetEditor()->findChild<QLineEdit*>()->text(), "/usr/bin/mpv");
    file->OnInplaceButtonDown();   // Cancel
    EXPECT_EQ(file->GetValue(), "/usr/bin/mpv");

    folder->GetEditor()->findChild<QToolButton*>()->click();
    EXPECT_EQ(chooser.folderTitles, (std::vector<std::string>{"フォルダの選択"}));
    // The folder dialog starts in the home folder here and not at the row's "/srv/x", whereas the
    // file dialog started at the row's own path.
    EXPECT_EQ(chooser.folderStarts, (std::vector<std::string>{QDir::homePath().toStdString()}));
    EXPECT_EQ(folder->GetValue(), "/srv/thumbs");
    folder->OnInplaceButtonDown();
    EXPECT_EQ(folder->GetValue(), "/srv/thumbs");

    // Four requests, two notices: the cancelled ones report nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"パス=/usr/bin/mpv", "フォルダ=/srv/thumbs"}));
}

TEST_F(PropertyGridTest, ABrowseRowOfTheBaseLeavesTheButtonToTheGridsOwner)
{
    CPropertyGridItem* row = m_grid.AddItem(
        m_category, std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Browse, "キー", "A"));
    // The number travels with the row, so whoever handles the button can tell which row was
    // pressed without looking at its caption.
    row->SetItemData(65);
    CPropertyGridItem* pressed = nullptr;
    QObject::connect(&m_grid, &CPropertyGrid::inplaceButtonDown, [&](CPropertyGridItem* item) { pressed = item; });
    row->GetEditor()->findChild<QToolButton*>()->click();
    ASSERT_EQ(pressed, row);
    EXPECT_EQ(pressed->GetItemData(), 65);
}

TEST_F(PropertyGridTest, AChoiceWithButtonShowsItsButtonOnRequestAndKeepsAnOtherValueOnlyWhileItIsTheValue)
{
    auto owned = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::ChoiceButton, "A", "");
    // The empty string is a real choice at index 0, so the row's empty value is one of its choices
    // and needs no extra entry.
    owned->SetChoices({"", "カスタム...", "検索"});
    CPropertyGridItem* row = m_grid.AddItem(m_category, std::move(owned));
    Show();
    auto* combo = row->GetEditor()->findChild<QComboBox*>();
    auto* button = row->GetEditor()->findChild<QToolButton*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_FALSE(row->IsButtonShown());
    EXPECT_FALSE(button->isVisible());
    row->SetButtonShown(true);
    EXPECT_TRUE(button->isVisible());
    CPropertyGridItem* pressed = nullptr;
    QObject::connect(&m_grid, &CPropertyGrid::inplaceButtonDown, [&](CPropertyGridItem* item) { pressed = item; });
    button->click();
    EXPECT_EQ(pressed, row);

    // A value that is no choice shows as one more entry, without a change notice.
    {
        // Blocks the grid's signals until the end of this scope, so the value is set without the
        // log hearing of it.
        const QSignalBlocker quiet(&m_grid);
        row->SetValue("星3");
    }
    // Three choices plus the foreign value make four.
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText(), "星3");
    EXPECT_TRUE(changes.empty());
    // Renaming must reach the search, the text in the tree and later notices, which carry
    // "Shift+A" in the log below.
    row->SetCaption("Shift+A");
    EXPECT_EQ(m_grid.FindItem("Shift+A"), row);
    EXPECT_EQ(m_grid.Tree()->topLevelItem(0)->child(0)->text(0), "Shift+A");

    // Picked away from, it goes.
    combo->setCurrentIndex(2);
    EXPECT_EQ(row->GetValue(), "検索");
    // The extra entry is gone and the choices keep their places, so index 0 is still the empty
    // one.
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(0);
    EXPECT_EQ(row->GetValue(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{"Shift+A=検索", "Shift+A="}));
    row->SetButtonShown(false);
    EXPECT_FALSE(button->isVisible());
}

}  // namespace

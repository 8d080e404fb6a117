/*
 * Edits the program-wide options in a property grid. OnInitDialog() turns a copy of the caller's
 * values into rows, and accept() turns the rows back, with the captions as the link between a row
 * and its field. Program 0 is the main player and has its own category; programs 1 to 5 share one
 * loop that builds their captions from the number. accept() can refuse the input, so Values() is
 * to be read only after the dialog was accepted.
 */
#include "app/settings/DlgOption.h"

#include "app/controls/CustomItemFileBox.h"
#include "app/controls/DialogParts.h"
#include "app/controls/PropertyGrid.h"
#include "platform/PromptService.h"

namespace {

// These texts are both the labels on screen and the keys for FindItem(), so creating a row and
// reading it back must use the same constant.
constexpr const char* kAssociate = ".qzファイルをQuazelで開く";
constexpr const char* kAutoOpen = "起動時最後開いた管理ファイルを開く";
constexpr const char* kAutoStyle = "管理ファイルごとスタイルを記憶する";
constexpr const char* kMru = "最近使った管理ファイルに表示する数";
constexpr const char* kMinTray = "最小化の時タスクトレイに入れる";
constexpr const char* kAutoTray = "起動と同時にタスクトレイに入れる";
constexpr const char* kUseGesture = "マウスジェスチャーを使用する";
constexpr const char* kCheckConflict = "重複ファイルを知らせる";
constexpr const char* kAutoScore = "再生でスコア追加";
constexpr const char* kPreLoad = "先読みするページ数";
constexpr const char* kIgnoreDrive = "無視するドライブ";
constexpr const char* kForceDrive = "強制チェックするドライブ";
constexpr const char* kTimeout = "生成タイムアウト(秒)";

constexpr const char* kParamDescription =
    "プログラムに渡すパラメータです。以下のマクロを使用できます。例：/start <ms>\n"
    "<file>：ファイルパス、<ms>：ミリ秒、<sec>：秒、<time>：01:23:45方式、<cmt1>～<cmt3>：コメント";

std::vector<std::string> ParamSuggestions()
{
    return {"/start <ms>", "<file> player -seek pos=<ms>"};
}

// Gives the category name and the prefix of its row captions: 1 yields "プログラム1", whose title row
// is "プログラム1・タイトル". The number keeps the captions of the five programs apart.
std::string ProgramCategory(int n)
{
    return "プログラム" + std::to_string(n);
}

}  // namespace

CDlgOption::CDlgOption(const OptionValues& values, QWidget* parent)
    : CResizeDialog("OptionDialog", parent), m_values(values)
{
    setObjectName("137");
    setWindowTitle("共通設定");
    SetApplicationIcon(*this);
    resize(560, 420);

    m_pGrid = new CPropertyGrid(this);
    m_pGrid->setObjectName("801");
    LayOutSettingsDialog(*this, *m_pGrid);

    OnInitDialog();
    // Connected after the rows exist; changes signalled during filling do not reach
    // OnGridNotify(), so OnInitDialog() sets the first visibility itself.
    connect(m_pGrid, &CPropertyGrid::valueChanged, this, &CDlgOption::OnGridNotify);
}

void CDlgOption::OnInitDialog()
{
    const OptionValues& v = m_values;
    CPropertyGrid& grid = *m_pGrid;

    auto* basic = grid.AddCategory("基本動作", "基本動作設定");
    grid.AddBool(basic, kAssociate, v.associated,
                 "拡張子が.qzファイルをダブルクリックした時、\nそのファイルをQuazelで開くかどうかを設定します。");
    grid.AddBool(basic, kAutoOpen, v.autoOpen,
                 "はい：起動時最後に開いた管理ファイル自動的に開きます。\nいいえ：管理ファイル新規ダイアログを表示します。");
    grid.AddBool(basic, kAutoStyle, v.autoStyle,
                 "はい：管理ファイルごとスタイルを記憶します。(※環境によって起動できない危険性がある)\n"
                 "いいえ：管理ファイルが切り替わってもスタイルは変わりません。");
    auto mru = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, kMru, std::to_string(v.mru));
    // The range is set while `mru` still owns the item; after the move into the grid the pointer
    // is empty.
    mru->SetSliderRange(0, 30);
    grid.AddItem(basic, std::move(mru),
                 "ファイルメニューの\"最近使った管理ファイル\"に表示される履歴の数を設定します。");
    grid.AddBool(basic, kMinTray, v.minTray,
                 "ウィンドウを最小化した時、タスクバーではなくタスクトイレにアイコンを表示します。");
    grid.AddBool(basic, kAutoTray, v.autoTray, "起動と同時にウィンドウを最小化してタスクトイレにアイコンを表示します。");
    grid.AddBool(basic, kUseGesture, v.useGesture,
                 "一部のアクションをマウスジェスチャーで実行できます。\n↓検索ボックスクリア 、↑最大化、戻す、→↓最小化");
    grid.AddBool(basic, kCheckConflict, v.checkConflict,
                 "ファイルが登録された際、そのファイルと重複すると思われるファイルをダイアログで知らせるかどうかを設定します。");
    grid.AddBool(basic, kAutoScore, v.autoScore, "プレイヤーで再生したときにスコアを追加するかどうかを設定します。");
    grid.AddNumber(basic, kPreLoad, v.preLoad,
                   "ページをある程度先読みして、スクロールをスムーズにします。\n"
                   "数値を大きくすることで体感速度を速くできますが、マシンパワーが足りない場合は逆に遅くなります。");

    auto* player = grid.AddCategory("再生用プレイヤー", "再生用プレイヤーの設定");
    grid.AddItem(player, std::make_unique<CCustomItemFileBox>(kPlayerPath, v.programs[0]),
                 "メインプレイヤーのプログラムパスを設定します。\nサムネイルダブルクリックなどのときに使われる再生プログラムです。");
    grid.AddSuggest(player, kPlayerParam, v.params[0], ParamSuggestions(), kParamDescription);

    // Index 0 went to the main player above, so the loop starts at 1 and ends at the last slot of
    // the six-element arrays. The `n <= 2` flag is true for programs 1 and 2 and false for 3 to 5.
    for (int n = 1; n <= 5; ++n) {
        const std::string caption = ProgramCategory(n);
        auto* program = grid.AddCategory(caption, "プログラムから開くの設定", n <= 2);
        grid.AddText(program, caption + "・タイトル", v.titles[n],
                     "メディアメニューの\"プログラムから開く\"に表示されるタイトルです。\n"
                     "記入しなければプログラムの名前がそのまま表示されます。");
        grid.AddItem(program, std::make_unique<CCustomItemFileBox>(caption + "・パス", v.programs[n]),
                     "メディアメニューの\"プログラムから開く\"で使用できるサブプログラムです。");
        grid.AddSuggest(program, caption + "・パラメータ", v.params[n], ParamSuggestions(), kParamDescription);
    }

    auto* volume = grid.AddCategory("ボリュームラベル", "ボリュームラベル関係の設定");
    grid.AddText(volume, kIgnoreDrive, v.ignoreDrive,
                 "フロッピードライブなどボリュームラベルをチェックして欲しくないドライブを指定します。\n"
                 "複数指定する場合はドライブ名の間にスペースを入れてください。");
    grid.AddText(volume, kForceDrive, v.forceDrive,
                 "強制的にボリュームラベルで管理したいドライブを指定します。\n"
                 "複数指定する場合はドライブ名の間にスペースを入れてください。");

    auto* thumbnails = grid.AddCategory("サムネイル設定", "サムネイルの設定");
    grid.AddNumber(thumbnails, kTimeout, v.timeout,
                   "この時間を超えてもサムネイルを生成できなかったら次のサムネイル生成に移行します。\n"
                   "60秒未満のような短い時間に設定すると、CPUパワーによって動作不安定になる危険があります。");

    // The row for starting in the tray is shown only while minimising to the tray is on;
    // OnGridNotify() applies the same rule to later changes.
    grid.FindItem(kAutoTray)->SetHidden(!v.minTray);
    grid.FindItem(kAutoOpen)->Select();
    grid.SetDividerPosition(0.45);
}

void CDlgOption::OnGridNotify(CPropertyGridItem* item)
{
    if (item->GetCaption() == kMinTray)
        m_pGrid->FindItem(kAutoTray)->SetHidden(!item->GetBool());
}

void CDlgOption::accept()
{
    const CPropertyGrid& grid = *m_pGrid;
    auto flag = [&](const char* caption) { return grid.FindItem(caption)->GetBool(); };
    auto number = [&](const char* caption) { return grid.FindItem(caption)->GetNumber(); };
    // Takes a std::string where the other two take a plain pointer, because the captions of
    // programs 1 to 5 are put together at run time.
    auto text = [&](const std::string& caption) { return grid.FindItem(caption)->GetValue(); };

    OptionValues& v = m_values;
    v.associated = flag(kAssociate);
    v.autoOpen = flag(kAutoOpen);
    v.autoStyle = flag(kAutoStyle);
    v.mru = number(kMru);
    v.minTray = flag(kMinTray);
    v.autoTray = flag(kAutoTray);
    v.useGesture = flag(kUseGesture);
    v.checkConflict = flag(kCheckConflict);
    v.autoScore = flag(kAutoScore);
    v.preLoad = number(kPreLoad);
    v.programs[0] = text(kPlayerPath);
    v.params[0] = text(kPlayerParam);
    // The suffixes must match those in OnInitDialog() character for character, or there would be
    // no such row to find.
    for (int n = 1; n <= 5; ++n) {
        const std::string caption = ProgramCategory(n);
        v.titles[n] = text(caption + "・タイトル");
        v.programs[n] = text(caption + "・パス");
        v.params[n] = text(caption + "・パラメータ");
    }
    v.ignoreDrive = text(kIgnoreDrive);
    v.forceDrive = text(kForceDrive);
    v.timeout = number(kTimeout);

    // Tested on the numbers just read: 0 is refused and 1 passes. ReadOptionValues() would replace
    // a stored value below 1 by the default, so a time-out of 0 would come back as 60. The history
    // count is not tested, since 0 is within its slider range.
    if (v.timeout < 1 || v.preLoad < 1) {
        ShowErrorMessage("%s", "０以下の数値を指定できません");
        // Leaving without the base call is what keeps the dialog open.
        return;
    }
    CResizeDialog::accept();
}

/*
 * Shows one library's settings as rows of a property grid and turns the rows back into values on
 * OK. The constructor copies the caller's values into m_values, OnInitDialog() builds rows from
 * them, and only then is valueChanged connected. While the user edits, the new values live in the
 * grid alone, and OnGridNotify() just keeps dependent rows in step. accept() reads the grid into
 * m_values, which Values() hands out; storing them is left to the caller.
 */
#include "app/settings/DlgDBSetting.h"

#include "app/controls/CustomItemDirBox.h"
#include "app/controls/CustomItemFileBox.h"
#include "app/controls/DialogParts.h"
#include "app/controls/PropertyGrid.h"
#include "library/jobs/RegistrableExtensions.h"

namespace {

// The captions double as lookup keys: OnInitDialog() creates a row under a caption, and
// OnGridNotify() and accept() find it again by the same constant. Each must stay unique within the
// grid, and a row that is looked up must exist, because the result of FindItem() is used without a
// null test.
constexpr const char* kThumbFolder = "サムネイルフォルダ";
constexpr const char* kBookmarkFolder = "ブックマークフォルダ";
constexpr const char* kDownloadFolder = "ダウンロードフォルダ";
constexpr const char* kKeepHistory = "検索履歴を保存する";
constexpr const char* kCheckExist = "ファイルの存在をチェックする";
constexpr const char* kIncrementalSearch = "インクリメンタルサーチ";
constexpr const char* kRandomThumbnails = "常にランダムフレームでサムネイルを生成する";
constexpr const char* kNoAutoThumbnails = "サムネイルを自動生成しない";
constexpr const char* kThumbQuality = "サムネイルクオリティ";
constexpr const char* kUseAvs = "AviSynthを使用する";
constexpr const char* kDefaultAvs = "デフォルトavs";
constexpr const char* kMediaType = "メディアタイプ";
constexpr const char* kStandardFormats = "標準フォーマット";
constexpr const char* kExtAdd = "追加フォーマット";
constexpr const char* kExtDel = "削除フォーマット";

// Numbers of this dialog take a slider over 0 to 100 beside their box.
std::unique_ptr<CPropertyGridItem> NumberItem(const char* caption, int value)
{
    // The item takes its number as text, so a quality of 90 goes in as "90"; accept() gets it back
    // as a number through GetNumber().
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, caption, std::to_string(value));
    item->SetSliderRange(0, 100);
    return item;
}

}  // namespace

CDlgDBSetting::CDlgDBSetting(const LibrarySettingValues& values, QWidget* parent)
    : CResizeDialog("DBSettingDialog", parent), m_values(values)
{
    setObjectName("138");
    setWindowTitle("管理ファイルのオリジナル設定");
    SetApplicationIcon(*this);
    resize(560, 380);

    m_pGrid = new CPropertyGrid(this);
    m_pGrid->setObjectName("801");
    LayOutSettingsDialog(*this, *m_pGrid);

    // Filling comes before connecting, so changes signalled while the rows are built do not reach
    // OnGridNotify(), which looks up rows that may not exist yet.
    OnInitDialog();
    connect(m_pGrid, &CPropertyGrid::valueChanged, this, &CDlgDBSetting::OnGridNotify);
}

void CDlgDBSetting::OnInitDialog()
{
    const LibrarySettingValues& v = m_values;
    CPropertyGrid& grid = *m_pGrid;

    auto* basic = grid.AddCategory("基本設定", "管理ファイル基本情報を設定します");
    grid.AddItem(basic, std::make_unique<CCustomItemDirBox>(kThumbFolder, v.thumbFolder),
                 "生成されたサムネイルを格納するフォルダ。\n"
                 "空白の場合は\"インストールフォルダ\\thum\\管理ファイル名フォルダ\"に作られます。");
    grid.AddItem(basic, std::make_unique<CCustomItemDirBox>(kBookmarkFolder, v.bookmarkFolder),
                 "ブックマークしたファイルを格納するフォルダ。\n"
                 "空白の場合は\"インストールフォルダ\\bookmark\\管理ファイル名フォルダ\"に保存されます。");
    grid.AddItem(basic, std::make_unique<CCustomItemDirBox>(kDownloadFolder, v.downloadFolder),
                 "ダウンロードしたファイルを格納するフォルダ。\n"
                 "空白の場合は\"インストールフォルダ\\download\\管理ファイル名フォルダ\"にダウンロードされます。");
    grid.AddItem(basic, NumberItem(kKeepHistory, v.keepHistory),
                 "保存される検索履歴の数。\n０にすると終了時すべての検索履歴が削除されます。");
    grid.AddBool(basic, kCheckExist, v.checkExist,
                 "はい：ファイルの存在をチェックして、存在しないときは白黒などで表示します。\n"
                 "いいえ：ファイルの存在をチェックしません。チェックしない分、処理も少し速くなります。");
    grid.AddBool(basic, kIncrementalSearch, v.incrementalSearch,
                 "はい：検索文字の入力とともに検索結果が変化します。\n"
                 "いいえ：検索文字入力後、Enterキーを押して初めて検索結果が変化します。");

    auto* player =
        grid.AddCategory("再生用プレイヤー", "再生用プレイヤーの設定\n設定されてなければ共通設定の再生用プレイヤーを使用します。");
    grid.AddItem(player, std::make_unique<CCustomItemFileBox>(kPlayerPath, v.playerProgram),
                 "メインプレイヤーのプログラムパスを設定します。\nサムネイルダブルクリックなどのときに使われる再生プログラムです。");
    grid.AddSuggest(player, kPlayerParam, v.playerParam, {"/start <ms>", "<file> player -seek pos=<ms>"},
                    "プログラムに渡すパラメータです。以下のマクロを使用できます。例：/start <ms>\n"
                    "<file>：ファイルパス、<ms>：ミリ秒、<sec>：秒、<time>：01:23:45方式、<cmt1>～<cmt3>：コメント");

    auto* thumbnails = grid.AddCategory("サムネイル設定", "サムネイルの動作を設定します");
    grid.AddBool(thumbnails, kRandomThumbnails, v.randomThumbnails,
                 "はい：ファイルが初期登録された時、ランダムでサムネイルを生成します。\n"
                 "いいえ：ファイルが初期登録された時、等間隔でサムネイルを生成します。");
    grid.AddBool(thumbnails, kNoAutoThumbnails, v.noAutoThumbnails,
                 "はい：サムネイルがまた作られていないファイルがあっても自動的に作成しません。\n"
                 "いいえ：サムネイルがまた作られていないファイルがあったら自動的に作成します。");
    grid.AddItem(thumbnails, NumberItem(kThumbQuality, v.thumbQuality),
                 "サムネイルの品質です。１～１００で指定します。\n100が最も高画質ですがファイルサイズが大きくなります。");
    grid.AddBool(thumbnails, kUseAvs, v.useAvs,
                 "avsフォルダにあるavsファイルを通してサムネイルを生成します。\n別途にAviSynthをインストールする必要があります。");
    grid.AddText(thumbnails, kDefaultAvs, v.defaultAvs,
                 "デフォルトのAvsファイルの名前を設定します(例：time)。\n"
                 "例：aviファイル＞avi.avsがあればavi.avsを使用＞なければこのavsを使用＞空白であればavsを使用しない");

    auto* formats = grid.AddCategory("フォーマット設定", "登録できるフォーマットを設定します");
    // The chosen text is itself the stored value: accept() copies it to mediaType and
    // OnGridNotify() passes it to GetMediaTypeExtensions(). Rewording a choice here therefore
    // changes what is saved and looked up.
    grid.AddList(formats, kMediaType, v.mediaType, {"動画ファイル", "音楽ファイル", "画像ファイル", "書庫ファイル", "カスタム"},
                 "登録できるメディアファイルのタイプです。\nタイプによって標準フォーマットが設定されます。");
    // Derived from the media type and shown for information; accept() does not read this row back.
    grid.AddReadOnly(formats, kStandardFormats, GetMediaTypeExtensions(v.mediaType), "標準で登録できる拡張子。");
    grid.AddText(formats, kExtAdd, v.extAdd,
                 "標準以外にも登録可能な拡張子です。\naaa,bbb,ccのように\",\"で区切って入力してください。");
    grid.AddText(formats, kExtDel, v.extDel,
                 "標準から除外する拡張子です。\naaa,bbb,ccのように\",\"で区切って入力してください。");

    // OnGridNotify() has not run yet, so the first visibility is set here by the same rule: the
    // avs name is hidden while AviSynth is off.
    grid.FindItem(kDefaultAvs)->SetHidden(!v.useAvs);
    grid.FindItem(kThumbFolder)->Select();
    grid.SetDividerPosition(0.45);
}

// Handles the two rows that others depend on; a change to another row needs nothing until OK.
void CDlgDBSetting::OnGridNotify(CPropertyGridItem* item)
{
    // Only the visibility changes here; accept() reads the avs name whether its row is shown or
    // hidden.
    if (item->GetCaption() == kUseAvs)
        m_pGrid->FindItem(kDefaultAvs)->SetHidden(!item->GetBool());
    else if (item->GetCaption() == kMediaType)
        m_pGrid->FindItem(kStandardFormats)->SetValue(GetMediaTypeExtensions(item->GetValue()));
}

void CDlgDBSetting::accept()
{
    const CPropertyGrid& grid = *m_pGrid;
    auto flag = [&](const char* caption) { return grid.FindItem(caption)->GetBool(); };
    auto number = [&](const char* caption) { return grid.FindItem(caption)->GetNumber(); };
    auto text = [&](const char* caption) { return grid.FindItem(caption)->GetValue(); };

    LibrarySettingValues& v = m_values;
    v.thumbFolder = text(kThumbFolder);
    v.bookmarkFolder = text(kBookmarkFolder);
    v.downloadFolder = text(kDownloadFolder);
    v.keepHistory = number(kKeepHistory);
    v.checkExist = flag(kCheckExist);
    v.incrementalSearch = flag(kIncrementalSearch);
    v.playerProgram = text(kPlayerPath);
    v.playerParam = text(kPlayerParam);
    v.randomThumbnails = flag(kRandomThumbnails);
    v.noAutoThumbnails = flag(kNoAutoThumbnails);
    v.thumbQuality = number(kThumbQuality);
    v.useAvs = flag(kUseAvs);
    v.defaultAvs = text(kDefaultAvs);
    v.mediaType = text(kMediaType);
    v.extAdd = text(kExtAdd);
    v.extDel = text(kExtDel);
    // The base call comes last, so that Values() is already complete when the dialog reports that
    // it was accepted.
    CResizeDialog::accept();
}

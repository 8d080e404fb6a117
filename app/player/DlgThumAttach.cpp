/*
 * Lets the user swap a cell's picture and scene time in a modal pop-up. The caller fills
 * m_cellRect, m_pCellImage and m_seconds first; exec loads them into the controls and then enters
 * the modal loop. Drops and pastes both end in FitAndShow, which replaces m_image and sets
 * m_bChanged, and accept keeps the dialog open until that flag is set. m_image and m_seconds carry
 * the result back.
 */
#include "app/player/DlgThumAttach.h"

#include "app/player/CellPopupLayout.h"
#include "app/player/PopupIcons.h"
#include "app/tagbar/XpButton.h"
#include "platform/Clipboard.h"
#include "platform/PromptService.h"
#include "shared/FileStatus.h"
#include "shared/FitToCell.h"
#include "shared/TextConvert.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTime>
#include <QTimeEdit>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// The background, left out of the window's shape so that what lies beneath shows.
const QColor kBackground(0, 10, 0);
const QSize kPickerSize(110, 22);
const QSize kButtonSize(22, 22);
// Names this wide or wider were never accepted by the old file functions.
constexpr std::size_t kNameWidthLimit = 255;

}  // namespace

CDlgThumAttach::CDlgThumAttach(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    m_picture = new QLabel(this);
    m_timePicker = new QTimeEdit(this);
    m_okButton = new CXpButton(this);
    m_cancelButton = new CXpButton(this);
    m_pasteButton = new CXpButton(this);
    setAcceptDrops(true);

    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pasteButton, &QPushButton::clicked, this, [this] { OnPasteImage(); });

    // Ctrl+V pastes a picture wherever the focus is, the time picker included.
    installEventFilter(this);
    // Must stay after the controls are created, because findChildren returns just the widgets that
    // exist now. It searches recursively, so widgets nested inside the time picker get the filter
    // too.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CDlgThumAttach::~CDlgThumAttach() = default;

int CDlgThumAttach::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CDlgThumAttach::OnInitDialog()
{
    const struct {
        CXpButton* button;
        const char* tooltip;
        int icon;
    } rows[] = {
        {m_okButton, "サムネイルとして使用", 217},
        {m_cancelButton, "キャンセル", 177},
        {m_pasteButton, "クリップボードの画像を貼り付け", 219},
    };
    for (const auto& row : rows) {
        // All three states use the colour that paintEvent fills behind the buttons.
        row.button->m_clrNormal = kBackground;
        row.button->m_clrHover = kBackground;
        row.button->m_clrFocus = kBackground;
        row.button->SetTooltipText(row.tooltip);
        row.button->SetIcon(MakePopupIcon(row.icon));
    }

    const int width = m_cellRect.width();
    const int height = m_cellRect.height();
    const CellPopupLayout layout = LayOutCellPopup(m_cellRect);
    m_pictureLeft = layout.contentLeft;
    setGeometry(layout.window);
    setFixedSize(layout.window.size());
    m_picture->setGeometry(m_pictureLeft, 0, width, height);

    // Editing works on m_image, so the caller's picture is left alone. The black picture of the
    // cell's size gives m_image a value even when the user changes nothing but the time.
    if (m_pCellImage != nullptr && m_pCellImage->IsValid())
        m_image = *m_pCellImage;
    else
        m_image = QzImage::Black(width, height);
    ShowImage();

    // The picker holds a time of day: a scene time of a day or more shows as
    // 23:59:59 and is returned unchanged unless the user edits the picker.
    QFont pickerFont(QStringLiteral("Arial Black"));
    pickerFont.setPixelSize(13);
    pickerFont.setBold(true);
    m_timePicker->setFont(pickerFont);
    m_timePicker->setDisplayFormat(QStringLiteral("  HH: mm: ss"));
    // QTime rejects hours above 23, hence the limit of 86399. For example, 3725 gives 1:02:05
    // (3725 / 3600, 62 % 60, 3725 % 60), while 90061 is cut to 86399 and gives 23:59:59.
    const int seconds = std::clamp(m_seconds, 0, 24 * 3600 - 1);
    m_timePicker->setTime(QTime(seconds / 3600, seconds / 60 % 60, seconds % 60));
    // Connected after setTime on purpose: otherwise filling the picker would itself count as an
    // edit, and accept would overwrite m_seconds with the clamped time.
    connect(m_timePicker, &QTimeEdit::timeChanged, this, [this] {
        m_bChanged = true;
        m_bTimeEdited = true;
    });
    m_timePicker->setGeometry(QRect(QPoint(0, height + 6), kPickerSize));
    const int pickerWidth = kPickerSize.width();
    // The controls form one row 6 pixels below the picture. With a picker 110 wide the buttons
    // start at 115, 138 and 161, each 22 wide with a one pixel gap.
    m_okButton->setGeometry(QRect(QPoint(pickerWidth + 5, height + 6), kButtonSize));
    m_pasteButton->setGeometry(QRect(QPoint(pickerWidth + 28, height + 6), kButtonSize));
    m_cancelButton->setGeometry(QRect(QPoint(pickerWidth + 51, height + 6), kButtonSize));
    m_okButton->setDefault(true);

    // The window's shape is the union of the controls, so a control added later must be added here
    // as well or it stays invisible. The final intersection drops whatever reaches beyond the
    // window.
    QRegion shown(m_picture->geometry());
    shown += m_timePicker->geometry();
    shown += m_okButton->geometry();
    shown += m_pasteButton->geometry();
    shown += m_cancelButton->geometry();
    setMask(shown & QRegion(QRect(QPoint(0, 0), layout.window.size())));
}

void CDlgThumAttach::ShowImage()
{
    // An invalid picture gives a null pixmap, which empties the label.
    m_picture->setPixmap(m_image.IsValid() ? QPixmap::fromImage(m_image.GetQImage()) : QPixmap());
}

void CDlgThumAttach::FitAndShow(QzImage picture)
{
    // Returns before any member is touched, so after a failed fit the earlier picture stays and
    // m_bChanged keeps its value.
    if (!FitToCell(picture, m_cellRect.width(), m_cellRect.height()))
        return;
    m_image = std::move(picture);
    ShowImage();
    m_bChanged = true;
}

void CDlgThumAttach::OnDropFiles(const std::vector<std::string>& names)
{
    std::string taken;
    for (const std::string& name : names) {
        // Checked before the folder test, so a folder with too long a name is reported too, not
        // silently skipped.
        if (DisplayWidth(name) >= kNameWidthLimit) {
            ShowErrorMessage("パスが255文字以上のファイルは登録できません\n%s", name.c_str());
            continue;
        }
        if (PathIsFolder(name))
            continue;
        // The search ends here whether or not the file turns out to be a picture. Dropping a
        // folder, a.txt and b.jpg takes a.txt; when that fails to load, b.jpg is not tried and
        // nothing changes.
        taken = name;
        break;
    }
    if (taken.empty())
        return;
    QzImage picture;
    if (picture.Load(taken))
        FitAndShow(std::move(picture));
}

void CDlgThumAttach::OnPasteImage()
{
    QImage image;
    if (ReadImageFromClipboard(image))
        FitAndShow(QzImage(image));
}

void CDlgThumAttach::accept()
{
    // A new picture or a touched picker sets the flag. Setting the picker back to its first value
    // does not clear it.
    if (!m_bChanged) {
        PromptService::Current().Ask(
            "サムネイルとして使用したい画像ファイルをいまのサムネイルの上にドラッグしてください。　\n"
            "シーンジャンプに使う時間もここから設定できます。\n\nサポート画像形式： jpg, bmp",
            "", PromptIcon::Information, PromptButtons::Ok);
        return;
    }
    // Reading the picker without an edit would cut a scene time of a day or more to 86399.
    if (m_bTimeEdited) {
        const QTime time = m_timePicker->time();
        m_seconds = time.hour() * 3600 + time.minute() * 60 + time.second();
    }
    QDialog::accept();
}

void CDlgThumAttach::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the enter event was accepted. Whether the
    // URLs are local files is checked at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CDlgThumAttach::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CDlgThumAttach::dropEvent(QDropEvent* event)
{
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web addresses and other URLs without a local path are left out, so the list may end up
        // empty, which OnDropFiles ignores.
        if (url.isLocalFile())
            names.push_back(url.toLocalFile().toStdString());
    }
    event->acceptProposedAction();
    OnDropFiles(names);
}

bool CDlgThumAttach::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the key here, so the time picker does not also paste text from the
    // clipboard.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        OnPasteImage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgThumAttach::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

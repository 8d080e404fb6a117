#include "app/player/DlgPlayer.h"

#include "app/player/PlayerSlider.h"
#include "app/player/PopupIcons.h"
#include "app/tagbar/XpButton.h"
#include "library/document/QuazelApp.h"
#include "platform/PostedMessage.h"
#include "platform/PromptService.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace {

// A file that has not loaded after this long does not play. The window shows
// meanwhile, and Esc ends the wait.
constexpr std::chrono::seconds kOpenLimit(30);
// A frame request on a file with video waits at most this long for its first
// frame once the file has loaded.
constexpr std::chrono::seconds kFrameWaitLimit(5);
constexpr int kPositionTimerMs = 500;

struct ButtonRow {
    const char* tooltip;
    int icon;
};
// In member order: use, bookmark, back, pause, forward, cancel.
constexpr std::array<ButtonRow, 6> kButtonRows = {{
    {"サムネイルとして使用", 178},
    {"ブックマークに追加", 225},
    {"１秒戻し", 180},
    {"一時停止", 173},
    {"１秒早送り", 181},
    {"キャンセル", 177},
}};
enum ButtonIndex { kUse, kMark, kBack, kPause, kForward, kClose };

// Why no frame could be taken, where the engine has no words of its own.
const char kNoVideo[] = "このファイルには映像がないため、フレームを取り込めません";
const char kNoFrameYet[] = "まだ映像が表示されていないため、フレームを取り込めません";
const char kUnplayable[] = "このタイプのファイルのマニュアルサムネイル作成をサポートしていません";

}  // namespace

CDlgPlayer::CDlgPlayer(std::unique_ptr<IPreviewEngine> engine, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_engine(std::move(engine))
{
    for (CXpButton*& button : m_buttons) {
        button = new CXpButton(this);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    m_positionSlider = new CPlayerSlider(this);
    m_volumeSlider = new CPlayerSlider(this);
    m_positionSlider->setRange(0, kPositionRange);
    m_volumeSlider->setRange(0, 100);

    connect(m_buttons[kUse], &QPushButton::clicked, this, [this] { RequestFrame(kUseFrame); });
    connect(m_buttons[kMark], &QPushButton::clicked, this, [this] { RequestFrame(kBookmark); });
    connect(m_buttons[kBack], &QPushButton::clicked, this, [this] { SeekBy(-1.0); });
    connect(m_buttons[kPause], &QPushButton::clicked, this, [this] { PauseResume(); });
    connect(m_buttons[kForward], &QPushButton::clicked, this, [this] { SeekBy(1.0); });
    connect(m_buttons[kClose], &QPushButton::clicked, this, [this] { done(kCancel); });
    m_positionTimer.setInterval(kPositionTimerMs);
    connect(&m_positionTimer, &QTimer::timeout, this, [this] { OnPositionTimer(); });
    m_openLimit.setSingleShot(true);
    m_openLimit.setInterval(kOpenLimit);
    connect(&m_openLimit, &QTimer::timeout, this, [this] { FailOpen(); });
    m_frameWait.setSingleShot(true);
    m_frameWait.setInterval(kFrameWaitLimit);
    connect(&m_frameWait, &QTimer::timeout, this, [this] {
        m_frameWaitOver = true;
        AnswerHeldRequest();
    });

    // Keys reach the player before the focused control: the sliders and buttons
    // would take the arrows and the space bar themselves.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CDlgPlayer::~CDlgPlayer()
{
    m_positionTimer.stop();
    if (m_engine) {
        m_engine->SetFrameCallback({});
        m_engine->SetStateCallback({});
    }
}

int CDlgPlayer::exec()
{
    if (!OnInitDialog()) {
        FailOpen();
        return kCancel;
    }
    return QDialog::exec();
}

bool CDlgPlayer::OnInitDialog()
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CXpButton* button = m_buttons[i];
        button->m_clrNormal = Qt::black;
        button->m_clrHover = Qt::black;
        button->m_clrFocus = Qt::black;
        button->SetTooltipText(kButtonRows[i].tooltip);
        button->SetIcon(MakePopupIcon(kButtonRows[i].icon));
    }

    m_layout = LayOutPlayer(m_videoRect);
    setGeometry(m_layout.window);
    setFixedSize(m_layout.window.size());
    m_positionSlider->setGeometry(m_layout.positionSlider);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(m_layout.buttons[i]);
    m_volumeSlider->setGeometry(m_layout.volumeSlider);

    m_volumeSlider->setValue(std::clamp(theApp().GetProfileInt("Player", "Volume", 100), 0, 100));

    // What the window paints black is left out, so that what lies beneath shows
    // and takes the clicks: only the video, the buttons and the sliders remain.
    QRegion shown(m_layout.video);
    for (const QRect& button : m_layout.buttons)
        shown += button;
    shown += m_layout.positionSlider;
    shown += m_layout.volumeSlider;
    setMask(shown & QRegion(QRect(QPoint(0, 0), m_layout.window.size())));

    if (!OpenGraph())
        return false;

    m_buttons[kUse]->setDefault(true);
    m_buttons[kUse]->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CDlgPlayer::OpenGraph()
{
    m_engine->SetFrameCallback([this] { OnFrame(); });
    m_engine->SetStateCallback([this] { OnMediaState(); });
    m_engine->OpenAsync(m_filePath);
    if (m_engine->State() == PreviewState::Failed)
        return false;
    // The window shows while the file loads: the program goes on answering, and
    // what needs the file waits for it.
    m_openLimit.start();
    return true;
}

void CDlgPlayer::OnMediaState()
{
    if (m_ended)
        return;
    m_openLimit.stop();
    if (!IsLoaded()) {
        FailOpen();
        return;
    }
    StartPlaying();
    AnswerHeldRequest();
}

void CDlgPlayer::StartPlaying()
{
    m_engine->SetVolume(VolumeGain(m_volumeSlider->value()));
    m_duration = static_cast<int>(std::min<std::int64_t>(m_engine->Duration() / 1000, INT32_MAX));
    const int start = StartSecond(m_startSecond, m_duration);
    m_positionSlider->setValue(SliderFromSeconds(start, m_duration));
    m_engine->Seek(std::int64_t{start} * 1000);
    // The space bar may have paused the player while the file loaded.
    if (m_bPaused)
        m_engine->Pause();
    else
        m_engine->Play();
    m_positionTimer.start();
}

void CDlgPlayer::FailOpen()
{
    if (m_ended)
        return;
    m_openLimit.stop();
    PromptService::Current().Ask(kUnplayable, "", PromptIcon::Error, PromptButtons::Ok);
    done(kCancel);
}

void CDlgPlayer::OnFrame()
{
    m_shownFrame = m_engine->LastFrameImage();
    m_shownStartUs = m_engine->LastFrameStartUs();
    update(m_layout.video);
    emit frameShown();
    AnswerHeldRequest();
}

void CDlgPlayer::RequestFrame(int code)
{
    // The first request is the one answered: answering ends the player.
    if (m_heldEnd == 0)
        m_heldEnd = code;
    AnswerHeldRequest();
}

void CDlgPlayer::AnswerHeldRequest()
{
    // A file still loading settles within the open's limit, and one that fails
    // ends the player with its own message.
    if (m_heldEnd == 0 || m_ended || !IsLoaded())
        return;
    if (m_engine->HasVideo() && !m_engine->HasFrame() && !m_frameWaitOver) {
        if (!m_frameWait.isActive())
            m_frameWait.start();
        return;
    }
    m_frameWait.stop();
    EndWithFrame(std::exchange(m_heldEnd, 0));
}

void CDlgPlayer::OnPositionTimer()
{
    // A thumb the user holds stays under the pointer.
    if (m_positionSlider->IsDragging())
        return;
    const int seconds = SecondsFromPosition(m_engine->Position(), m_duration);
    m_positionSlider->setValue(SliderFromSeconds(seconds, m_duration));
}

void CDlgPlayer::OnHScroll(int /*code*/, const QObject* slider)
{
    if (slider == m_positionSlider) {
        // Before the file has loaded there is nowhere to go.
        if (!IsLoaded())
            return;
        const int seconds = SecondsFromSlider(m_positionSlider->value(), m_duration);
        m_engine->Seek(std::int64_t{seconds} * 1000);
    } else if (slider == m_volumeSlider) {
        m_engine->SetVolume(VolumeGain(m_volumeSlider->value()));
    }
}

void CDlgPlayer::SeekBy(double step)
{
    if (!IsLoaded())
        return;
    const SeekStep landing = StepFrom(m_engine->Position(), step, m_duration);
    m_engine->Seek(landing.targetMs);
    m_positionSlider->setValue(SliderFromSeconds(landing.seconds, m_duration));
}

void CDlgPlayer::PauseResume()
{
    m_bPaused = !m_bPaused;
    // Before the file has loaded the choice waits for it (StartPlaying).
    if (IsLoaded()) {
        if (m_bPaused)
            m_engine->Pause();
        else
            m_engine->Play();
    }
    ShowPauseState();
}

void CDlgPlayer::ShowPauseState()
{
    CXpButton* button = m_buttons[kPause];
    button->SetIcon(MakePopupIcon(m_bPaused ? 174 : 173));
    button->SetTooltipText(m_bPaused ? "再生" : "一時停止");
    button->update();
}

bool CDlgPlayer::GrabFrame()
{
    if (!m_engine->HasFrame())
        return false;
    // Frames come with their top row first, as the picture stores them.
    const QImage picture = m_engine->LastFrameImage().convertToFormat(QImage::Format_RGB888);
    if (picture.isNull())
        return false;
    m_frame = QzImage(picture);
    const std::int64_t startUs = m_engine->LastFrameStartUs();
    m_positionMs = static_cast<int>(std::min<std::int64_t>(startUs / 1000, INT32_MAX));
    m_frameNumber = FrameNumberOf(startUs, m_engine->FrameRate());
    return m_frame.IsValid();
}

void CDlgPlayer::EndWithFrame(int code)
{
    if (GrabFrame()) {
        done(code);
        return;
    }
    // A file without video has nothing to take, whatever else went wrong in it.
    std::string why = m_engine->HasVideo() ? m_engine->ErrorText() : kNoVideo;
    if (why.empty())
        why = kNoFrameYet;
    PromptService::Current().Ask(why, "", PromptIcon::Warning, PromptButtons::Ok);
    done(kCancel);
}

void CDlgPlayer::done(int result)
{
    m_ended = true;
    m_positionTimer.stop();
    m_openLimit.stop();
    m_frameWait.stop();
    m_engine->Pause();
    theApp().WriteProfileInt("Player", "Volume", m_volumeSlider->value());
    QDialog::done(result);
}

void CDlgPlayer::reject()
{
    done(kCancel);
}

bool CDlgPlayer::event(QEvent* event)
{
    if (event->type() == PostedMessage::Type()) {
        auto* message = static_cast<PostedMessage*>(event);
        if (message->Message() == WM_HSCROLL) {
            OnHScroll(static_cast<int>(message->WParam() & 0xFFFF),
                      reinterpret_cast<const QObject*>(message->LParam()));
            return true;
        }
    }
    return QDialog::event(event);
}

bool CDlgPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const PlayerKeyAction action = LookUpPlayerKey(key->key(), (key->modifiers() & Qt::ShiftModifier) != 0);
    switch (action.kind) {
    case PlayerKeyAction::Step:
        SeekBy(action.step);
        return true;
    case PlayerKeyAction::PauseResume:
        PauseResume();
        return true;
    case PlayerKeyAction::Bookmark:
        RequestFrame(kBookmark);
        return true;
    case PlayerKeyAction::None:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_shownFrame.isNull())
        painter.drawImage(m_layout.video, m_shownFrame);
}

// The preview player: a borderless window laid over a thumbnail cell that plays
// the movie's file there, with buttons and keys to pause, step and seek. It hands
// the frame on screen back as the cell's new picture (end code 1) or as a
// bookmark picture (6); 2 is cancelled or failed. The caller stores the frame.
#pragma once

#include "app/player/PlayerRules.h"
#include "platform/IPreviewEngine.h"
#include "shared/QzImage.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

class CPlayerSlider;
class CXpButton;

class CDlgPlayer : public QDialog {
    Q_OBJECT
public:
    // End codes.
    static constexpr int kUseFrame = 1;
    static constexpr int kCancel = 2;
    static constexpr int kBookmark = 6;

    // Plays through `engine`, which the player owns.
    explicit CDlgPlayer(std::unique_ptr<IPreviewEngine> engine, QWidget* parent = nullptr);
    ~CDlgPlayer() override;

    // In: the clicked cell on the screen, the file and the second to start at.
    QRect m_videoRect;
    std::string m_filePath;
    int m_startSecond = 0;
    // Out with kUseFrame and kBookmark.
    QzImage m_frame;
    int m_positionMs = 0;
    int m_frameNumber = 0;

    // Shows the player and opens the file while it shows, then runs modally;
    // returns the end code. A file that does not play is reported and ends with
    // kCancel, at once when it is no regular file, else once the engine says so
    // or has not loaded it within a time limit.
    int exec() override;

    // Asks for the frame on screen, to end with `code` (kUseFrame, kBookmark).
    // Before the file has loaded, and before the first frame of a file with
    // video has come (for a while), the request waits for them.
    void RequestFrame(int code);
    // Takes the frame on screen into the out members; false without one.
    bool GrabFrame();
    // Steps by `step` seconds from the current position (see StepFrom).
    void SeekBy(double step);
    void PauseResume();
    bool IsPaused() const { return m_bPaused; }

    // What the window shows: the layout, the duration in whole seconds, the
    // picture of the last frame painted (null before the first) and its start.
    const PlayerLayout& Layout() const { return m_layout; }
    PreviewState MediaState() const { return m_engine->State(); }
    int Duration() const { return m_duration; }
    const QImage& ShownFrame() const { return m_shownFrame; }
    std::int64_t ShownFrameStartUs() const { return m_shownStartUs; }
    CPlayerSlider* PositionSlider() const { return m_positionSlider; }
    CPlayerSlider* VolumeSlider() const { return m_volumeSlider; }

    void done(int result) override;
    void reject() override;

signals:
    // A new frame is on the screen.
    void frameShown();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Builds the window over the cell; the engine opens the file. False when the
    // file does not play.
    bool OnInitDialog();
    // Starts opening the file; false when it cannot even start.
    bool OpenGraph();
    // The engine has loaded the file, or failed to.
    void OnMediaState();
    // Starts playing a loaded file at the start second.
    void StartPlaying();
    // Says that the file does not play and ends with kCancel.
    void FailOpen();
    // Answers a frame request once the file and its first frame are known.
    void AnswerHeldRequest();
    bool IsLoaded() const { return m_engine->State() == PreviewState::Loaded; }
    void OnHScroll(int code, const QObject* slider);
    void OnPositionTimer();
    void OnFrame();
    // Ends with `code` when the frame on screen could be taken; otherwise says
    // why in a message box and ends with kCancel.
    void EndWithFrame(int code);
    void ShowPauseState();

    std::unique_ptr<IPreviewEngine> m_engine;
    int m_duration = 0;
    bool m_bPaused = false;
    PlayerLayout m_layout{};
    QTimer m_positionTimer;
    QTimer m_openLimit;
    QTimer m_frameWait;
    bool m_frameWaitOver = false;
    int m_heldEnd = 0;  // the end code a frame request waits to end with; 0: none
    bool m_ended = false;
    QImage m_shownFrame;
    std::int64_t m_shownStartUs = 0;

    // In member order: use, bookmark, back, pause, forward, cancel.
    std::array<CXpButton*, 6> m_buttons{};
    CPlayerSlider* m_positionSlider = nullptr;
    CPlayerSlider* m_volumeSlider = nullptr;
};

// The preview player's engine on Qt Multimedia (its GStreamer back end): a media
// player whose frames go to a video sink and are kept here for the window to
// paint, and a sound output only when the system has a sound device.
#pragma once

#include "platform/IPreviewEngine.h"

#include <QObject>
#include <QTimer>
#include <QVideoFrame>

#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

class QtPreviewEngine : public QObject, public IPreviewEngine {
public:
    QtPreviewEngine();
    ~QtPreviewEngine() override;
    QtPreviewEngine(const QtPreviewEngine&) = delete;
    QtPreviewEngine& operator=(const QtPreviewEngine&) = delete;

    void OpenAsync(const std::string& path) override;
    PreviewState State() const override { return m_state; }
    void Play() override;
    void Pause() override;
    void Seek(std::int64_t ms) override;
    std::int64_t Position() const override;
    std::int64_t Duration() const override;
    double FrameRate() const override { return m_frameRate; }
    bool HasVideo() const override;
    bool HasFrame() const override { return m_frame.isValid(); }
    QImage LastFrameImage() const override;
    std::int64_t LastFrameStartUs() const override;
    std::string ErrorText() const override;
    void SetVolume(double gain) override;
    void SetFrameCallback(std::function<void()> callback) override { m_onFrame = std::move(callback); }
    void SetStateCallback(std::function<void()> callback) override { m_onState = std::move(callback); }

private:
    void OnFrame(const QVideoFrame& frame);
    // Looks at the player's status once the player's own signal has returned,
    // so that the state callback never runs inside it.
    void CheckStateLater();
    void CheckState();
    void SendSeek(std::int64_t ms);
    void SeekDone();

    // The sink outlives the player that feeds it: members go in reverse order.
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QMediaPlayer> m_player;
    QVideoFrame m_frame;
    double m_frameRate = 0;
    // The seek that waits for its frame, and the newest target asked for meanwhile.
    std::optional<std::int64_t> m_seekInFlight;
    std::optional<std::int64_t> m_nextSeek;
    // A seek whose frame never comes (the end of the file, no video) stops
    // waiting after a while, so that later seeks still go out.
    QTimer m_seekPatience;
    PreviewState m_state = PreviewState::Failed;
    std::function<void()> m_onFrame;
    std::function<void()> m_onState;
};

/*
 * Drives a QMediaPlayer and keeps its newest frame. OpenAsync starts a load, and queued checks of
 * the player's status move the state from Loading to Loaded or Failed. Seeks go out one at a time:
 * while one waits for its frame only the newest further target is remembered, and a frame or the
 * patience timer releases it. Apart from the sink's signal, everything is meant for the engine's
 * own thread.
 */
#include "platform/QtPreviewEngine.h"

#include "shared/FileStatus.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace {

// How long a seek waits for its frame before the next one may go out anyway.
constexpr int kSeekPatienceMs = 400;

// A missing value converts to 0, which stands for an unknown rate.
double FrameRateOf(const QMediaMetaData& data)
{
    const double rate = data.value(QMediaMetaData::VideoFrameRate).toDouble();
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

}  // namespace

QtPreviewEngine::QtPreviewEngine()
    : m_sink(std::make_unique<QVideoSink>()), m_player(std::make_unique<QMediaPlayer>())
{
    // Without a sound device the player shows the picture alone.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_audio.get());
    }
    m_player->setVideoOutput(m_sink.get());
    // The sink may report from the back end's streaming thread; the engine, which
    // lives on the user-interface thread, takes the frame there.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { OnFrame(frame); });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this] { CheckStateLater(); });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] { CheckStateLater(); });
    m_seekPatience.setSingleShot(true);
    m_seekPatience.setInterval(kSeekPatienceMs);
    connect(&m_seekPatience, &QTimer::timeout, this, [this] { SeekDone(); });
}

QtPreviewEngine::~QtPreviewEngine()
{
    // Stopping can still produce a frame, which must not reach an engine being torn down.
    disconnect(m_sink.get(), nullptr, this, nullptr);
    m_player->stop();
}

void QtPreviewEngine::OpenAsync(const std::string& path)
{
    // The old file's frame, rate and waiting seeks must not carry over to the new one.
    m_frame = QVideoFrame();
    m_frameRate = 0;
    m_seekPatience.stop();
    m_seekInFlight.reset();
    m_nextSeek.reset();
    if (path.empty() || !PathIsFile(path)) {
        // This failure shows in State() at once; the state callback is not called for it.
        m_state = PreviewState::Failed;
        return;
    }
    m_state = PreviewState::Loading;
    m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    // The player may have settled within setSource already.
    CheckStateLater();
}

void QtPreviewEngine::CheckStateLater()
{
    QMetaObject::invokeMethod(this, [this] { CheckState(); }, Qt::QueuedConnection);
}

void QtPreviewEngine::CheckState()
{
    // One load can queue several checks. The first that finds a result leaves Loading, so the
    // callback runs once per load.
    if (m_state != PreviewState::Loading)
        return;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (m_player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
        m_state = PreviewState::Failed;
    } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia) {
        m_state = PreviewState::Loaded;
        m_frameRate = FrameRateOf(m_player->metaData());
        // Some files give the rate only on the track, so the first video track is asked next.
        if (m_frameRate == 0) {
            const QList<QMediaMetaData> tracks = m_player->videoTracks();
            if (!tracks.isEmpty())
                m_frameRate = FrameRateOf(tracks.front());
        }
    } else {
        // Still undecided: the next status or error signal queues another check.
        return;
    }
    if (m_onState)
        m_onState();
}

void QtPreviewEngine::Play()
{
    m_player->play();
}

void QtPreviewEngine::Pause()
{
    m_player->pause();
}

void QtPreviewEngine::Seek(std::int64_t ms)
{
    // Keeps the target one frame before the end, so that there is still a frame to show. At 30
    // frames a second a frame is 34 ms rounded up, so a 10000 ms film is sought to 9966 at most.
    // With an unknown duration every target becomes 0.
    const std::int64_t frameMs = m_frameRate > 0 ? static_cast<std::int64_t>(std::ceil(1000.0 / m_frameRate)) : 1;
    const std::int64_t last = std::max<std::int64_t>(0, Duration() - frameMs);
    ms = std::clamp<std::int64_t>(ms, 0, last);
    if (m_seekInFlight) {
        // Overwrites an earlier waiting target: of 100, 200 and 300 asked for during one seek,
        // only 300 is sent.
        m_nextSeek = ms;
        return;
    }
    SendSeek(ms);
}

void QtPreviewEngine::SendSeek(std::int64_t ms)
{
    // Recorded before the player is told, so that a frame arriving within setPosition already
    // finds the seek in flight.
    m_seekInFlight = ms;
    m_nextSeek.reset();
    m_seekPatience.start();
    m_player->setPosition(ms);
}

void QtPreviewEngine::SeekDone()
{
    m_seekPatience.stop();
    m_seekInFlight.reset();
    if (m_nextSeek) {
        const std::int64_t next = *m_nextSeek;
        SendSeek(next);
    }
}

std::int64_t QtPreviewEngine::Position() const
{
    // Reports where the user asked to be, newest target first, so the position does not jump back
    // while a seek waits.
    if (m_nextSeek)
        return *m_nextSeek;
    if (m_seekInFlight)
        return *m_seekInFlight;
    return m_player->position();
}

std::int64_t QtPreviewEngine::Duration() const
{
    return std::max<qint64>(0, m_player->duration());
}

bool QtPreviewEngine::HasVideo() const
{
    return m_player->hasVideo();
}

std::string QtPreviewEngine::ErrorText() const
{
    if (m_player->error() == QMediaPlayer::NoError)
        return {};
    return m_player->errorString().toStdString();
}

QImage QtPreviewEngine::LastFrameImage() const
{
    if (!m_frame.isValid())
        return {};
    return m_frame.toImage();
}

std::int64_t QtPreviewEngine::LastFrameStartUs() const
{
    // Qt gives -1 for a frame without a start time; it becomes 0 here.
    return m_frame.isValid() ? std::max<qint64>(0, m_frame.startTime()) : 0;
}

void QtPreviewEngine::SetVolume(double gain)
{
    if (m_audio)
        m_audio->setVolume(static_cast<float>(std::clamp(gain, 0.0, 1.0)));
}

void QtPreviewEngine::OnFrame(const QVideoFrame& frame)
{
    // An empty frame leaves the last picture in place and does not end a seek's wait.
    if (!frame.isValid())
        return;
    m_frame = frame;
    // Any valid frame ends the wait, even one decoded before the seek. This comes before the
    // callback, which therefore already sees the next seek under way.
    if (m_seekInFlight)
        SeekDone();
    if (m_onFrame)
        m_onFrame();
}

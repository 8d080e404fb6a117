// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread, so
// that a session that ends (or a test) closes the main window the normal way:
// the layout is saved, the library closed and the instance's socket removed.
// main() makes one for the whole run.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class CTerminationSignals : public QObject {
public:
    // `onSignal` runs on this object's thread for every signal caught.
    explicit CTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

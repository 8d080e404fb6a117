// The run log: every progress line, warning and error the user may read goes
// through g_streamOut, which formats it and hands it to the current sink (the
// console at first, the run-log pane once the application has started).
#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>

enum LogLevel { LOG_NORMAL = 0, LOG_ERROR = 1, LOG_WARNING = 2 };

// Where log lines go. Write runs under m_lock, one line at a time.
class CStreamOut {
public:
    CStreamOut() = default;
    virtual ~CStreamOut() = default;
    CStreamOut(const CStreamOut&) = delete;
    CStreamOut& operator=(const CStreamOut&) = delete;

    virtual void Write(int level, const char* text) = 0;

protected:
    friend class IStreamOut;
    // Makes each log call, formatting included, atomic against the others.
    std::mutex m_lock;
};

class IStreamOut {
public:
    // Starts with the console sink.
    IStreamOut();
    explicit IStreamOut(std::unique_ptr<CStreamOut> sink);
    virtual ~IStreamOut() = default;
    IStreamOut(const IStreamOut&) = delete;
    IStreamOut& operator=(const IStreamOut&) = delete;

    // Log at the normal, error and warning level. The format must be the caller's
    // own literal: outside text goes in as the argument of "%s". Texts longer than
    // 1023 bytes are cut there, never inside a character.
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Replaces (and frees) the current sink. Only while no other thread logs: at
    // start-up before the first thread starts.
    void SetSink(std::unique_ptr<CStreamOut> sink);
    // Whether `sink` is the current one: who kept a pointer to a sink it handed
    // over asks before using it, since a later SetSink frees it.
    bool HasSink(const CStreamOut* sink) const { return sink != nullptr && m_sink.get() == sink; }

private:
    void Log(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    std::unique_ptr<CStreamOut> m_sink;
    // The shared buffer every call formats into, under the sink's lock.
    char m_buffer[1024] = {};
};

extern IStreamOut g_streamOut;

// Starts child processes from a thread of the priority they should have, for a
// thread that runs lower. On Linux a new process takes its nice value from the
// thread that starts it, and a process without privilege can never lower its
// value again: the worker runs with a raised nice value, the programs it runs
// must not.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ChildLauncher {
public:
    // Starts the launcher's thread, which keeps the calling thread's priority.
    ChildLauncher();
    // Ends the thread once the start it runs, if any, is done.
    ~ChildLauncher();
    ChildLauncher(const ChildLauncher&) = delete;
    ChildLauncher& operator=(const ChildLauncher&) = delete;

    // Runs `start` on the launcher's thread and returns what it returned.
    pid_t Launch(const std::function<pid_t()>& start);

    // The calling thread's launcher, or null: its children then start on the
    // calling thread itself.
    static ChildLauncher* ForCurrentThread();

    // Makes a launcher the calling thread's for the object's lifetime.
    class Use {
    public:
        explicit Use(ChildLauncher& launcher);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ChildLauncher* m_previous;
    };

private:
    void Serve();

    std::mutex m_launchLock;  // one start at a time
    std::mutex m_lock;        // guards the fields below
    std::condition_variable m_signal;
    const std::function<pid_t()>* m_start = nullptr;
    pid_t m_result = -1;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread;
};

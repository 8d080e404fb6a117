#include "library/jobs/ProgramRunners.h"

#include "library/jobs/ChildLauncher.h"
#include "library/jobs/ProcessSlot.h"
#include "shared/ProgramFolder.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (an old kernel) the wait looks at the child this often.
constexpr int kFallbackPollMs = 20;
// How long a group asked to end with SIGTERM gets before SIGKILL.
constexpr int kTermGraceMs = 1000;
// What of a failed program's standard error the run log gets: the first lines
// of the first bytes it wrote, each cut to a readable length.
constexpr std::size_t kKeptErrorBytes = 4096;
constexpr int kLoggedErrorLines = 5;
constexpr std::size_t kLoggedLineBytes = 400;

class SpawnFileActions {
public:
    SpawnFileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions()
    {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attr) == 0; }
    ~SpawnAttributes()
    {
        if (m_ok)
            ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

// Starts the program; its standard output goes to `outputFd` and its standard
// error to `errorFd`, each to /dev/null when negative. Returns the pid, or -1
// when it did not start.
pid_t StartChild(const std::string& path, const std::vector<std::string>& arguments, int outputFd, int errorFd)
{
    std::string folder;
    if (path.empty() || !GetProgramFolder(true, folder))
        return -1;
    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return -1;
    posix_spawn_file_actions_t* fa = actions.get();
    bool ok = ::posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0) == 0;
    for (const auto& [target, fd] : {std::pair{1, outputFd}, std::pair{2, errorFd}}) {
        if (fd >= 0)
            ok = ok && ::posix_spawn_file_actions_adddup2(fa, fd, target) == 0;
        else
            ok = ok && ::posix_spawn_file_actions_addopen(fa, target, "/dev/null", O_WRONLY, 0) == 0;
    }
    // Descriptors the rest of the program opened without close-on-exec stay here.
    ok = ok && ::posix_spawn_file_actions_addclosefrom_np(fa, 3) == 0;
    ok = ok && ::posix_spawn_file_actions_addchdir_np(fa, folder.c_str()) == 0;

    posix_spawnattr_t* attr = attributes.get();
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sched_param normal{};
    normal.sched_priority = 0;
    // Its own group, so that a time-out or a stop ends everything it started; the
    // normal policy, whatever the calling thread's; and default signal handling
    // whatever this program has changed.
    short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSCHEDULER;
    ok = ok && ::posix_spawnattr_setpgroup(attr, 0) == 0;
    ok = ok && ::posix_spawnattr_setsigmask(attr, &none) == 0;
    ok = ok && ::posix_spawnattr_setsigdefault(attr, &all) == 0;
    ok = ok && ::posix_spawnattr_setschedpolicy(attr, SCHED_OTHER) == 0;
    ok = ok && ::posix_spawnattr_setschedparam(attr, &normal) == 0;
    ok = ok && ::posix_spawnattr_setflags(attr, flags) == 0;
    if (!ok)
        return -1;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto spawn = [&]() -> pid_t {
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, path.c_str(), fa, attr, argv.data(), environ);
        if (rc == EPERM) {
            // Without the privilege to leave the caller's policy the child keeps
            // it; it still runs, only at the caller's priority.
            flags = static_cast<short>(flags & ~POSIX_SPAWN_SETSCHEDULER);
            if (::posix_spawnattr_setflags(attr, flags) == 0)
                rc = ::posix_spawn(&pid, path.c_str(), fa, attr, argv.data(), environ);
        }
        return rc == 0 ? pid : -1;
    };
    // A thread running at a raised nice value starts its programs through its
    // launcher, so that they do not inherit that value.
    ChildLauncher* launcher = ChildLauncher::ForCurrentThread();
    return launcher != nullptr ? launcher->Launch(spawn) : spawn();
}

// Whether the child has ended; it is not reaped here.
bool HasEnded(pid_t pid)
{
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 || info.si_pid == pid;
}

int MillisecondsUntil(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(left, INT_MAX));
}

// One child from its start to its reaping.
class Child {
public:
    Child(pid_t pid, ProcessSlot* slot) : m_pid(pid), m_slot(slot)
    {
        m_pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (m_slot != nullptr)
            m_slot->Publish(pid);
    }
    ~Child()
    {
        if (!m_reaped)
            Reap();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits up to `ms` (-1: no limit) for the child to end or for `dataFd` (when
    // not negative) to become readable. Returns whether the child has ended.
    bool Wait(int ms, int dataFd, bool& dataReady)
    {
        dataReady = false;
        pollfd fds[2];
        nfds_t count = 0;
        int childIndex = -1;
        if (m_pidfd) {
            childIndex = static_cast<int>(count);
            fds[count++] = pollfd{m_pidfd.get(), POLLIN, 0};
        }
        int dataIndex = -1;
        if (dataFd >= 0) {
            dataIndex = static_cast<int>(count);
            fds[count++] = pollfd{dataFd, POLLIN, 0};
        }
        int timeout = ms;
        if (!m_pidfd && (timeout < 0 || timeout > kFallbackPollMs))
            timeout = kFallbackPollMs;
        const int rc = ::poll(fds, count, timeout);
        if (rc > 0 && dataIndex >= 0 && fds[dataIndex].revents != 0)
            dataReady = true;
        if (rc > 0 && childIndex >= 0 && fds[childIndex].revents != 0)
            return true;
        return HasEnded(m_pid);
    }

    // Ends the whole group: SIGTERM, and SIGKILL a second later at the latest.
    void EndGroup()
    {
        ::killpg(m_pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kTermGraceMs);
        bool unused = false;
        while (!Wait(MillisecondsUntil(deadline), -1, unused)) {
            if (Clock::now() >= deadline)
                break;
        }
        // The child is not reaped yet, so the group id still cannot be reused.
        ::killpg(m_pid, SIGKILL);
    }

    // Forgets the child in the slot, then reaps it. Returns its wait status.
    int Reap()
    {
        if (m_slot != nullptr && m_slot->Clear()) {
            m_stopped = true;
            ::killpg(m_pid, SIGKILL);  // being stopped: nothing of its group stays
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

    // Whether somebody asked the child to end through the slot (a stop).
    bool WasStopped() const { return m_stopped; }

private:
    pid_t m_pid;
    ProcessSlot* m_slot;
    UniqueFd m_pidfd;
    bool m_reaped = false;
    bool m_stopped = false;
};

bool SucceededStatus(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::optional<Clock::time_point> DeadlineFor(std::uint32_t timeoutMs)
{
    if (timeoutMs == kInfiniteTimeout)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Appends what the pipe holds now; false once its writers have all closed it.
bool ReadAvailable(int fd, std::string& buffer, std::size_t limit)
{
    char chunk[65536];
    while (buffer.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Reads what the pipe holds now: the first `keep` bytes into `kept`, the rest
// is read and dropped so that the child never blocks on a full pipe. False once
// its writers have all closed it.
bool DrainPipe(int fd, std::string& kept, std::size_t keep)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            if (kept.size() < keep)
                kept.append(chunk, std::min(static_cast<std::size_t>(n), keep - kept.size()));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// A name for the program in the run log: its file name, or the script's when a
// shell runs one.
std::string ProgramName(const std::string& program, const std::vector<std::string>& arguments)
{
    const bool shell = program == "/bin/sh" && !arguments.empty() && !arguments.front().starts_with('-');
    const std::string& path = shell ? arguments.front() : program;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first lines a failed program wrote, as warnings of the run log. Text that
// is not UTF-8 is read as the legacy code page; control characters become blanks.
void LogFailureOutput(const std::string& name, const std::string& output)
{
    const std::string text = IsValidUtf8(output) ? output : DecodeLegacyText(output);
    std::size_t start = 0;
    int logged = 0;
    while (start < text.size() && logged < kLoggedErrorLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        }
        line = std::string(TrimChars(line, " "));
        if (line.empty())
            continue;
        g_streamOut.Warning("%s: %s", name.c_str(), CutUtf8(line, kLoggedLineBytes).c_str());
        ++logged;
    }
}

void LogTimeout(const std::string& name, std::uint32_t timeoutMs)
{
    g_streamOut.Warning("%s が %u 秒以内に終わらなかったため、終了させました。", name.c_str(),
                        static_cast<unsigned>((timeoutMs + 999) / 1000));
}

// A pipe whose read end does not block and is closed on exec.
bool MakeReadPipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd = UniqueFd(ends[0]);
    writeEnd = UniqueFd(ends[1]);
    return ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) == 0;
}

}  // namespace

std::string ResolveProgramPath(const std::string& program)
{
    if (program.empty())
        return {};
    if (program.front() == '/')
        return program;
    std::string folder;
    if (!GetProgramFolder(true, folder))
        return {};
    return folder + program;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    return StartChild(ResolveProgramPath(program), arguments, -1, -1);
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    const pid_t pid = StartProgram(program, arguments);
    if (pid < 0)
        return false;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool RunAndWait(ProcessSlot* slot, const std::string& program, const std::vector<std::string>& arguments,
                std::uint32_t timeoutMs)
{
    const auto deadline = DeadlineFor(timeoutMs);
    UniqueFd errorRead, errorWrite;
    if (!MakeReadPipe(errorRead, errorWrite))
        return false;
    const pid_t pid = StartChild(ResolveProgramPath(program), arguments, -1, errorWrite.get());
    if (pid < 0)
        return false;
    Child child(pid, slot);
    errorWrite = UniqueFd();

    std::string errors;
    bool pipeOpen = true;
    bool timedOut = false;
    for (;;) {
        bool dataReady = false;
        const bool ended = child.Wait(MillisecondsUntil(deadline), pipeOpen ? errorRead.get() : -1, dataReady);
        if (dataReady && pipeOpen)
            pipeOpen = DrainPipe(errorRead.get(), errors, kKeptErrorBytes);
        if (ended)
            break;
        if (deadline && Clock::now() >= *deadline) {
            child.EndGroup();
            timedOut = true;
            break;
        }
    }
    // What is there now is the child's; a descendant that keeps the pipe open is
    // not waited for.
    if (pipeOpen)
        DrainPipe(errorRead.get(), errors, kKeptErrorBytes);
    const int status = child.Reap();
    if (!timedOut && SucceededStatus(status))
        return true;
    // A program ended by a stop of the worker is no failure of its own.
    if (!child.WasStopped()) {
        const std::string name = ProgramName(program, arguments);
        if (timedOut)
            LogTimeout(name, timeoutMs);
        LogFailureOutput(name, errors);
    }
    return false;
}

bool RunConsoleCapture(ProcessSlot* slot, const std::string& program, const std::vector<std::string>& arguments,
                       std::uint32_t timeoutMs, std::string& output)
{
    output.clear();
    const auto deadline = DeadlineFor(timeoutMs);
    UniqueFd readEnd, writeEnd;
    if (!MakeReadPipe(readEnd, writeEnd))
        return false;
    const pid_t pid = StartChild(ResolveProgramPath(program), arguments, writeEnd.get(), writeEnd.get());
    if (pid < 0)
        return false;
    Child child(pid, slot);
    // Only the child and its descendants hold the write end now, so the pipe
    // reports its end once they have all closed it.
    writeEnd = UniqueFd();

    std::string buffer;
    bool pipeOpen = true;
    for (;;) {
        bool dataReady = false;
        const bool ended = child.Wait(MillisecondsUntil(deadline), pipeOpen ? readEnd.get() : -1, dataReady);
        if (dataReady && pipeOpen)
            pipeOpen = ReadAvailable(readEnd.get(), buffer, kMaxCaptureBytes);
        if (buffer.size() > kMaxCaptureBytes || (!ended && deadline && Clock::now() >= *deadline)) {
            const bool timedOut = buffer.size() <= kMaxCaptureBytes;
            child.EndGroup();
            child.Reap();
            if (!child.WasStopped()) {
                const std::string name = ProgramName(program, arguments);
                if (timedOut)
                    LogTimeout(name, timeoutMs);
                else
                    g_streamOut.Warning("%s の出力が多すぎるため、終了させました。", name.c_str());
            }
            return false;
        }
        if (ended)
            break;
    }
    // What is there now is the child's; a descendant that keeps the pipe open is
    // not waited for.
    if (pipeOpen)
        ReadAvailable(readEnd.get(), buffer, kMaxCaptureBytes);
    const int status = child.Reap();
    if (!SucceededStatus(status) || buffer.size() > kMaxCaptureBytes)
        return false;
    const std::size_t zero = buffer.find('\0');
    if (zero != std::string::npos)
        buffer.resize(zero);
    output = std::move(buffer);
    return true;
}

/*
 * Checks the channel between running instances over Unix sockets: the private folder, the lock,
 * the record format, both ends of a connection, and the signal catcher. In the fixture the server
 * lives on the test's own thread and advances only while Qt events are processed, so blocking
 * client calls go through RunSender on a second thread. The handler and the warning callback fill
 * two vectors, and the tests that drop a peer expect nothing in the first and one entry in the
 * second. Raw sockets play the peers that the real client class cannot imitate, such as a silent
 * or stale one.
 */
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Uses lstat, so a symbolic link reports its own mode and not that of its target. The mask drops
// the file type bits and leaves the permissions to compare with a value such as 0700.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(RuntimeFolder, IsMadePrivateAndMustBeOurs)
{
    TempDir dir;
    ScopedEnv env("XDG_RUNTIME_DIR", dir.path());
    std::string error;
    EXPECT_EQ(GetRuntimeFolder(error), dir.path() + "/quazel/");
    EXPECT_EQ(ModeOf(dir.file("quazel")), 0700u);

    ::chmod(dir.file("quazel").c_str(), 0755);
    EXPECT_EQ(GetRuntimeFolder(error), dir.path() + "/quazel/");
    // Permissions that are too wide on our own folder are tightened again, not treated as an
    // error.
    EXPECT_EQ(ModeOf(dir.file("quazel")), 0700u);

    std::filesystem::remove(dir.file("quazel"));
    // The link leads to a directory we own, so a check that followed it would pass; refusing it
    // shows that the link itself is examined.
    std::filesystem::create_directory(dir.file("elsewhere"));
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("quazel"));
    EXPECT_EQ(GetRuntimeFolder(error), "");
    EXPECT_FALSE(error.empty());

    std::filesystem::remove(dir.file("quazel"));
    dir.write("quazel", "a file");
    EXPECT_EQ(GetRuntimeFolder(error), "");

    // Only root can give a directory away, so the foreign owner case is left out for other users.
    if (::geteuid() == 0) {
        std::filesystem::remove(dir.file("quazel"));
        std::filesystem::create_directory(dir.file("quazel"));
        ASSERT_EQ(::chown(dir.file("quazel").c_str(), 65534, 65534), 0);
        EXPECT_EQ(GetRuntimeFolder(error), "");
    }
}

TEST(RuntimeFolder, FallsBackToTmp)
{
    // An empty variable counts the same as one that is not set. The user id in the fallback name
    // keeps users of the shared /tmp apart.
    ScopedEnv env("XDG_RUNTIME_DIR", "");
    std::string error;
    EXPECT_EQ(GetRuntimeFolder(error), "/tmp/quazel-" + std::to_string(::geteuid()) + "/");
}

TEST(InstanceLock, TheSecondHolderSeesTheFirst)
{
    TempDir dir;
    const std::string folder = dir.path() + "/";
    CInstanceLock first;
    CInstanceLock second;
    // Starts as true so that the check for false proves Acquire wrote the value.
    bool existed = true;
    ASSERT_TRUE(first.Acquire(folder, existed));
    EXPECT_FALSE(existed);
    // The second holder is not turned away: Acquire succeeds both times, and only the flag tells
    // that another holder came first. Both objects live in one process, so the lock must
    // distinguish holders within it too.
    ASSERT_TRUE(second.Acquire(folder, existed));
    EXPECT_TRUE(existed);
}

TEST(InstanceLock, ALinkAtTheLockFileIsRefused)
{
    TempDir dir;
    // The link dangles, as its target is never created. Opening through it would create a file at
    // a place chosen by whoever made the link, so Acquire must fail.
    std::filesystem::create_symlink(dir.file("target"), dir.file("quazel.lock"));
    CInstanceLock lock;
    bool existed = false;
    EXPECT_FALSE(lock.Acquire(dir.path() + "/", existed));
}

TEST(InstanceRecord, IsFramedLittleEndian)
{
    // Type 0x0102001E becomes 1E 00 02 01, the length 2 becomes 02 00 00 00, and the two data
    // bytes bring the total to 10. The literal is split before "ab" because a and b are hex digits
    // and would be read as part of the last escape.
    EXPECT_EQ(EncodeRecord(0x0102001E, "ab"), std::string("\x1E\x00\x02\x01\x02\x00\x00\x00" "ab", 10));
    // The text ends at the first NUL, whatever follows it in the data.
    EXPECT_EQ(RecordText(std::string("a\0b", 3)), "a");
    EXPECT_EQ(RecordText(""), "");
}

// A server of this thread and a sender on another; the event loop runs until the
// sender is done.
class ChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_dir.path() + "/";
        // Only the question for the file gets a text back. Other records get an empty answer,
        // which a sender must still accept as success.
        m_server = std::make_unique<CInstanceServer>([this](std::uint32_t type, const std::string& data) {
            m_received.emplace_back(type, data);
            return type == kRecordWhichFile ? std::string("lib.qz") : std::string();
        });
        m_server->SetWarn([this](const std::string& text) { m_warnings.push_back(text); });
        std::string error;
        ASSERT_TRUE(m_server->Listen(InstanceSocketPath(m_folder, ::getpid()), error)) << error;
    }

    // The sender blocks until the server answers, and the server answers only from this thread's
    // event loop, so running both on one thread would deadlock. A failed ASSERT inside the sender
    // returns from the sender alone; the flag is still set afterwards and the loop ends.
    template <class F>
    void RunSender(F sender)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            sender();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread.join();
        // The sender may finish before the server has noticed the closed connection, so a few more
        // rounds let late events arrive before the test looks at the results.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Connects a raw socket to the server.
    int RawConnect()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_server->Path();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // The kernel completes the connection from the listen queue, so this succeeds while the
        // event loop stands still. The caller owns the descriptor and closes it.
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }

    // Declared before the server, and so destroyed after it: the folder is still there when the
    // server removes its socket file.
    TempDir m_dir;
    std::string m_folder;
    std::unique_ptr<CInstanceServer> m_server;
    std::vector<std::pair<std::uint32_t, std::string>> m_received;
    std::vector<std::string> m_warnings;
};

TEST_F(ChannelTest, RecordsAreAnsweredInOrder)
{
    std::string reply;
    bool ok = false;
    RunSender([&] {
        CInstanceConnection connection;
        ASSERT_EQ(connection.Connect(m_server->Path()), CInstanceConnection::Result::Ok);
        // All three records share one connection, and && stops at the first that fails, so ok
        // means that each was answered.
        ok = connection.Send(kRecordWhichFile, "", &reply) && connection.Send(30, std::string("猫\0", 4)) &&
             connection.Send(20 | (3u << 16), std::string("\0", 1));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply, "lib.qz");
    ASSERT_EQ(m_received.size(), 3u);
    EXPECT_EQ(m_received[1].first, 30u);
    // The data arrives with its NUL, and RecordText cuts it off.
    EXPECT_EQ(RecordText(m_received[1].second), "猫");
    EXPECT_EQ(m_received[2].first, 20u | (3u << 16));
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(ChannelTest, TheFolderListsOtherSocketsOnly)
{
    // The socket carries this process's id in its name, so asking as ourselves hides it; asking as
    // process 1 makes it another instance's socket and lists it.
    EXPECT_TRUE(ListInstanceSockets(m_folder, ::getpid()).empty());
    EXPECT_EQ(ListInstanceSockets(m_folder, 1), std::vector<std::string>{m_server->Path()});
}

TEST_F(ChannelTest, AStaleSocketRefusesAndTheServerRemovesItsFile)
{
    const std::string path = m_server->Path();
    m_server.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    // A socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    CInstanceConnection connection;
    // Refused means that nobody listens behind the name. It is kept apart from Failed, which a
    // live listener with a full queue gives.
    EXPECT_EQ(connection.Connect(path), CInstanceConnection::Result::Refused);
    // A new server of the same name replaces the stale file.
    CInstanceServer again([](std::uint32_t, const std::string&) { return std::string(); });
    std::string error;
    EXPECT_TRUE(again.Listen(path, error)) << error;
}

TEST_F(ChannelTest, ASocketTakesItsNameOnlyOnceItListens)
{
    // What a start that ended between bind and listen leaves behind.
    const std::string path = m_folder + "4242.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The count is the path plus four characters for ".new" and one for the NUL.
    std::memcpy(address.sun_path, (path + ".new").c_str(), path.size() + 5);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    CInstanceServer server([](std::uint32_t, const std::string&) { return std::string(); });
    std::string error;
    ASSERT_TRUE(server.Listen(path, error)) << error;
    // The leftover must neither block the new server nor survive it.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    CInstanceConnection connection;
    EXPECT_EQ(connection.Connect(path), CInstanceConnection::Result::Ok);
}

TEST_F(ChannelTest, AnOversizedRecordDropsTheConnection)
{
    const int fd = RawConnect();
    // Keeps the four type bytes of an ordinary header and replaces the length with 01 00 10 00,
    // which is 0x00100001 or 1048577, one more than 1 MiB. No data follows, so the server has to
    // decide on the header alone.
    const std::string header = EncodeRecord(30, "").substr(0, 4) + std::string("\x01\x00\x10\x00", 4);
    ASSERT_EQ(::write(fd, header.data(), header.size()), 8);
    char byte = 0;
    // Starts at 1, so the 0 checked below can only come from a read that met the end of the
    // stream.
    ssize_t n = 1;
    RunSender([&] { n = ::read(fd, &byte, 1); });
    EXPECT_EQ(n, 0);   // closed without an answer
    ::close(fd);
    EXPECT_TRUE(m_received.empty());
    ASSERT_EQ(m_warnings.size(), 1u);
}

TEST_F(ChannelTest, SilenceDropsTheConnection)
{
    // Set before the connection exists, so that its wait is the short one.
    m_server->SetTimeoutMs(50);
    const int fd = RawConnect();
    ASSERT_EQ(::write(fd, "\x1E\x00\x00\x00", 4), 4);   // half a header, then nothing
    char byte = 0;
    ssize_t n = 1;
    RunSender([&] { n = ::read(fd, &byte, 1); });
    EXPECT_EQ(n, 0);
    ::close(fd);
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(m_warnings.size(), 1u);
}

TEST_F(ChannelTest, AnotherUserIsRefusedBeforeAnythingIsRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    // Open the way to the socket, so that only the peer check stands between.
    ::chmod(m_dir.path().c_str(), 0755);
    ::chmod(m_server->Path().c_str(), 0666);
    // Built before the fork, which leaves the child little to do besides system calls.
    const std::string record = EncodeRecord(30, std::string("x\0", 2));
    const std::string path = m_server->Path();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first, because the process may no longer change it once it has given
        // up root. Each exit code names the step that failed: 2 for the identity, 3 for the
        // connection, 4 for an answer that should not have come.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        // The server may already have closed: no SIGPIPE for the write.
        [[maybe_unused]] const ssize_t sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        char byte = 0;
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 4);   // closed, perhaps reset
    }
    int status = -1;
    // Waiting for the child blocks, so it happens on the second thread while this one keeps the
    // server running.
    RunSender([&] { ::waitpid(child, &status, 0); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);   // closed without an answer
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(m_warnings.size(), 1u);
}

TEST_F(ChannelTest, ASenderWithoutAnAnswerGivesUp)
{
    // A listener that never answers: the sender's wait ends.
    TempDir other;
    const std::string path = other.file("1.sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    CInstanceConnection connection;
    // The connection succeeds although nobody accepts it, since the kernel holds it in the queue;
    // only the missing answer makes Send fail.
    ASSERT_EQ(connection.Connect(path), CInstanceConnection::Result::Ok);
    EXPECT_FALSE(connection.Send(30, "x"));
    ::close(fd);
}

}  // namespace

TEST(InstanceConnection, AListenerWhoseQueueIsFullDoesNotHoldTheSenderForever)
{
    // An instance whose window hangs accepts nothing; once its queue is full, a
    // blocking connect would wait until it accepts, which may be never.
    TempDir dir;
    const std::string path = dir.file("1.sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // These sockets stay open to keep the queue full while the real client tries.
    std::vector<int> waiting;
    for (;;) {
        // Non-blocking, so the attempt that finds no room returns an error at once and ends the
        // loop, where a blocking one would hang the test.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            break;   // the queue is full
        }
        waiting.push_back(fd);
        ASSERT_LT(waiting.size(), 100u);
    }

    std::atomic<bool> done{false};
    CInstanceConnection::Result result = CInstanceConnection::Result::Ok;
    std::thread sender([&] {
        CInstanceConnection connection;
        result = connection.Connect(path);
        done = true;
    });
    // Not a measure of speed: a guard that ends a wait that would never end.
    for (int i = 0; i < 600 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Read before the shutdown below, which wakes a connect that is still blocked and would let it
    // set the flag as well. Without that wake-up the join could wait forever.
    const bool gaveUp = done;
    if (!gaveUp)
        ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    sender.join();
    for (int fd : waiting)
        ::close(fd);
    EXPECT_TRUE(gaveUp);
    // Read only after the join, so the thread has finished writing it.
    EXPECT_EQ(result, CInstanceConnection::Result::Failed);
}

TEST(TerminationSignals, TheHandlerLeavesErrnoAsItWas)
{
    // The handler may interrupt any code between a failed call and its look at
    // errno; its own write fails once the pipe is full (nobody has read it yet).
    int calls = 0;
    CTerminationSignals catcher([&calls] { ++calls; });
    // More signals than the 65536 bytes a Linux pipe holds by default, so later writes in the
    // handler find it full.
    for (int i = 0; i < 70000; ++i)
        ::raise(SIGHUP);
    // A value that a write to a full pipe does not produce, so an overwritten errno would show.
    errno = ENOTCONN;
    ::raise(SIGHUP);
    // Copied at once, since the check macros may call functions that change errno.
    const int seen = errno;
    EXPECT_EQ(seen, ENOTCONN);
    EXPECT_EQ(calls, 0);   // the call comes from the event loop, not the handler
}

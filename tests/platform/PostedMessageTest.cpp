// Posted messages: payload ownership, per-sender order across threads, and
// payloads freed when nobody receives them.
#include "platform/Messages.h"
#include "platform/PostMessage.h"
#include "platform/PostedMessage.h"
#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Atomic because payloads are created on sender threads while others may be created at the same
// time.
std::atomic<int> g_alive{0};

// A payload that counts its live instances, so that leaks and double frees show.
struct Counted {
    Counted(int sender, int sequence) : sender(sender), sequence(sequence) { ++g_alive; }
    ~Counted() { --g_alive; }
    // A copy would not raise the count but its destructor would lower it, so copying is ruled out
    // to keep the count exact.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int sender;
    int sequence;
};

// One delivered message. The pointers own what was taken from the event, so a kept payload lives
// until its record is destroyed, and the record can only be moved.
struct Received {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::unique_ptr<Counted> counted;
    std::unique_ptr<std::string> text;
};

class Receiver : public QObject {
public:
    std::vector<Received> received;
    // When false, payloads are left in the event, which must then free them itself.
    bool keepPayloads = true;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != PostedMessage::Type())
            return;
        auto* message = static_cast<PostedMessage*>(event);
        Received r{message->Message(), message->WParam(), message->LParam(), nullptr, nullptr};
        if (keepPayloads) {
            // Taking a payload as the wrong type gives null and leaves it in place, so both types
            // can be tried in turn and at most one pointer ends up set.
            r.text = message->TakePayload<std::string>();
            r.counted = message->TakePayload<Counted>();
        }
        received.push_back(std::move(r));
    }
};

// Delivers synchronously, without an event loop, and only posted messages for this receiver. It
// must run on the thread the receiver lives in.
void Deliver(QObject* receiver)
{
    QCoreApplication::sendPostedEvents(receiver, PostedMessage::Type());
}

class PostedMessageTest : public ::testing::Test {
protected:
    // Runs after the test body has ended and its local receivers are destroyed, so a count other
    // than zero means a payload outlived them or was destroyed twice.
    void TearDown() override { EXPECT_EQ(g_alive.load(), 0) << "payloads leaked or freed twice"; }
};

// Pins the numeric values, so that inserting or reordering a message constant cannot silently
// shift the others.
TEST(MessageNumbers, KeepTheirValues)
{
    struct Case {
        unsigned message;
        unsigned value;
    };
    const Case cases[] = {
        {WM_QZ_THUMB_DONE, 0x401},        {WM_QZ_TRAY_BALLOON, 0x402},     {WM_QZ_STATUS_TEXT, 0x403},
        {WM_QZ_PROGRESS, 0x404},          {WM_QZ_DOWNLOAD_PROGRESS, 0x405}, {WM_QZ_LOG_LINE, 0x406},
        {WM_QZ_FILE_REGISTERED, 0x407},   {WM_QZ_EXTENSION_NOTIFY, 0x408}, {WM_QZ_EXTENSION_RELOAD, 0x409},
        {WM_QZ_EXTENSION_SCRIPT, 0x40A},  {WM_QZ_BOOKMARK_REGISTERED, 0x40B},
        {WM_DELAYED_DIRCHANGE, 0x8400},   {WM_COMMAND, 0x111},             {WM_CLOSE, 0x10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, c.value);
}

TEST_F(PostedMessageTest, ReceiverGetsNumbersParametersAndPayload)
{
    Receiver receiver;
    ASSERT_TRUE(PostMessage(&receiver, WM_QZ_STATUS_TEXT, 0, 3, std::make_unique<std::string>("登録中")));
    // Posted without a payload, so the record's text must be null, while the message before it
    // carries a string.
    ASSERT_TRUE(PostMessage(&receiver, WM_COMMAND, 32781, 0));
    Deliver(&receiver);
    ASSERT_EQ(receiver.received.size(), 2u);
    EXPECT_EQ(receiver.received[0].message, WM_QZ_STATUS_TEXT);
    EXPECT_EQ(receiver.received[0].lParam, 3);
    ASSERT_NE(receiver.received[0].text, nullptr);
    EXPECT_EQ(*receiver.received[0].text, "登録中");
    EXPECT_EQ(receiver.received[1].message, WM_COMMAND);
    EXPECT_EQ(receiver.received[1].wParam, 32781u);
    EXPECT_EQ(receiver.received[1].text, nullptr);
}

TEST_F(PostedMessageTest, PayloadOfAnotherTypeStaysWithTheMessageAndIsFreed)
{
    Receiver receiver;
    PostMessage(&receiver, WM_QZ_THUMB_DONE, 0, 0, std::make_unique<Counted>(0, 0));
    receiver.keepPayloads = false;  // takes nothing: the event must free it
    Deliver(&receiver);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(g_alive.load(), 0);

    // The same rule on the payload holder alone: a wrong-type Take returns null and keeps the
    // object, the right type hands it over and leaves the holder empty.
    MessagePayload payload(std::make_unique<Counted>(0, 0));
    EXPECT_EQ(payload.Take<std::string>(), nullptr);
    EXPECT_TRUE(payload.Holds<Counted>());
    EXPECT_NE(payload.Take<Counted>(), nullptr);
    EXPECT_FALSE(payload);
}

// The payload has already been moved into the call, so a failed post must free it; the caller has
// nothing left to clean up.
TEST_F(PostedMessageTest, NullTargetFreesThePayload)
{
    EXPECT_FALSE(PostMessage(nullptr, WM_QZ_LOG_LINE, 0, 0, std::make_unique<Counted>(0, 0)));
    EXPECT_FALSE(PostMessage(nullptr, WM_CLOSE));
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(PostedMessageTest, ReceiverDestroyedBeforeDeliveryFreesPendingPayloads)
{
    auto receiver = std::make_unique<Receiver>();
    for (int i = 0; i < 10; ++i)
        PostMessage(receiver.get(), WM_QZ_THUMB_DONE, 0, 0, std::make_unique<Counted>(0, i));
    EXPECT_EQ(g_alive.load(), 10);
    // Destroying a QObject discards the events still posted to it, and each discarded event must
    // free its payload. The count of ten just before shows that the payloads were waiting until
    // then.
    receiver.reset();
    EXPECT_EQ(g_alive.load(), 0);
}

// Messages of different senders may interleave freely; only the order within one sender is
// promised. The sender and sequence travel both as parameters and in the payload, so a payload
// attached to the wrong message shows too.
TEST_F(PostedMessageTest, EachSendersOrderHoldsAcrossFourThreads)
{
    constexpr int kSenders = 4, kMessages = 1000;
    Receiver receiver;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&receiver, s] {
            for (int i = 0; i < kMessages; ++i)
                PostMessage(&receiver, WM_QZ_FILE_REGISTERED, static_cast<std::uintptr_t>(s), i,
                            std::make_unique<Counted>(s, i));
        });
    }
    // Joining first means that the whole set of 4 × 1000 messages is pending when Deliver runs
    // once.
    for (std::thread& t : senders)
        t.join();
    Deliver(&receiver);
    ASSERT_EQ(receiver.received.size(), static_cast<size_t>(kSenders * kMessages));
    // For each sender, the sequence number expected next.
    std::vector<int> next(kSenders, 0);
    for (const Received& r : receiver.received) {
        ASSERT_NE(r.counted, nullptr);
        const int s = r.counted->sender;
        ASSERT_EQ(r.wParam, static_cast<std::uintptr_t>(s));
        EXPECT_EQ(r.counted->sequence, next[static_cast<size_t>(s)]) << "sender " << s;
        EXPECT_EQ(r.lParam, r.counted->sequence);
        // Set from the number received, not counted up, so one gap fails once: if 5 arrives where
        // 4 was due, 6 is expected next.
        next[static_cast<size_t>(s)] = r.counted->sequence + 1;
    }
    receiver.received.clear();
}

TEST(PumpMessages, DeliversPendingMessagesOnTheUiThreadOnly)
{
    Receiver receiver;
    PostMessage(&receiver, WM_QZ_PROGRESS, 100, 50);
    // The message is already pending, so an empty list after the join proves that the worker's
    // call delivered nothing. The same call on this thread then delivers it.
    std::thread worker([] { PumpMessages(); });  // does nothing off the UI thread
    worker.join();
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_TRUE(IsUiThread());
    PumpMessages();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].wParam, 100u);
}

}  // namespace

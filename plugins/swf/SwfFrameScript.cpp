#include "plugins/swf/SwfFrameScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <variant>

namespace {

enum ActionCode : uint8_t {
    kNextFrame = 0x04,
    kPrevFrame = 0x05,
    kPlay = 0x06,
    kStop = 0x07,
    kPop = 0x17,
    kSetTarget2 = 0x20,
    kThrow = 0x2A,
    kReturn = 0x3E,
    kGotoFrame = 0x81,
    kConstantPool = 0x88,
    kSetTarget = 0x8B,
    kGoToLabel = 0x8C,
    kDefineFunction2 = 0x8E,
    kTry = 0x8F,
    kWith = 0x94,
    kPush = 0x96,
    kJump = 0x99,
    kDefineFunction = 0x9B,
    kIf = 0x9D,
    kCall = 0x9E,
    kGotoFrame2 = 0x9F,
};

// A value pushed as a constant; monostate: one whose value is not known.
using Value = std::variant<std::monostate, double, std::string>;

// The stack as far as constants pushed on it are known. An action that is
// not followed here may have taken or left anything: all that was known is
// forgotten, and what is taken from beneath it is not known either.
class KnownStack {
public:
    void Push(Value v)
    {
        // A script pushing without end runs into a cap on what is remembered.
        if (m_values.size() >= kMaxKnown)
            m_values.erase(m_values.begin());
        m_values.push_back(std::move(v));
    }
    Value Pop()
    {
        if (m_values.empty())
            return {};
        Value v = std::move(m_values.back());
        m_values.pop_back();
        return v;
    }
    void Forget() { m_values.clear(); }

private:
    static constexpr std::size_t kMaxKnown = 256;
    std::vector<Value> m_values;
};

Value FromPool(const std::vector<std::string>& pool, std::size_t index)
{
    if (index < pool.size())
        return pool[index];
    return {};
}

// An ActionPush record's values; false when one is of a kind there is none of.
bool ReadPush(SwfByteReader& r, const std::vector<std::string>& pool, KnownStack& stack)
{
    while (r.ok() && r.remaining() > 0) {
        const uint8_t type = r.u8();
        switch (type) {
        case 0:
            stack.Push(r.text());
            break;
        case 1:
            stack.Push(static_cast<double>(std::bit_cast<float>(r.u32())));
            break;
        case 2:  // null
        case 3:  // undefined
            stack.Push({});
            break;
        case 4:  // a register's value
        case 5:  // a boolean
            r.u8();
            stack.Push({});
            break;
        case 6: {  // a double, its high word first
            const uint64_t high = r.u32();
            const uint64_t low = r.u32();
            stack.Push(std::bit_cast<double>((high << 32) | low));
            break;
        }
        case 7:
            stack.Push(static_cast<double>(static_cast<int32_t>(r.u32())));
            break;
        case 8:
            stack.Push(FromPool(pool, r.u8()));
            break;
        case 9:
            stack.Push(FromPool(pool, r.u16()));
            break;
        default:
            return false;
        }
    }
    return r.ok();
}

// gotoFrame2 of what is on the stack: a frame number counted from 1 (plus
// the scene bias) or a label of this timeline. False when that is not known
// or names another timeline ("path:frame").
bool GotoOf(const Value& target, uint16_t bias, SwfTimelineOp& op)
{
    if (const auto* number = std::get_if<double>(&target)) {
        if (!std::isfinite(*number))
            return false;
        const double frame = std::clamp(std::floor(*number) - 1 + bias, 0.0, double(UINT32_MAX));
        op.kind = SwfTimelineOp::Kind::GotoFrame;
        op.frame = static_cast<uint32_t>(frame);
        return true;
    }
    if (const auto* label = std::get_if<std::string>(&target)) {
        if (label->find_first_of(":/") != std::string::npos)
            return false;
        op.kind = SwfTimelineOp::Kind::GotoLabel;
        op.label = *label;
        return true;
    }
    return false;
}

SwfTimelineOp Op(SwfTimelineOp::Kind kind)
{
    SwfTimelineOp op;
    op.kind = kind;
    return op;
}

}  // namespace

void ReadSwfFrameScript(SwfBytes actions, std::size_t& budget, std::vector<SwfTimelineOp>& ops)
{
    SwfByteReader r(actions);
    KnownStack stack;
    std::vector<std::string> pool;
    bool elsewhere = false;  // after a SetTarget to another timeline
    auto add = [&](SwfTimelineOp op) {
        if (elsewhere || budget == 0)
            return;
        --budget;
        ops.push_back(std::move(op));
    };
    while (r.remaining() > 0) {
        const uint8_t code = r.u8();
        if (code == 0)
            return;
        SwfBytes body;
        if (code >= 0x80) {
            const uint16_t length = r.u16();
            body = r.take(length);
            if (!r.ok())
                return;  // cut short
        }
        SwfByteReader b(body);
        switch (code) {
        case kStop:
            add(Op(SwfTimelineOp::Kind::Stop));
            break;
        case kPlay:
            add(Op(SwfTimelineOp::Kind::Play));
            break;
        case kNextFrame:
            add(Op(SwfTimelineOp::Kind::NextFrame));
            break;
        case kPrevFrame:
            add(Op(SwfTimelineOp::Kind::PrevFrame));
            break;
        // gotoFrame and gotoLabel stop where they land, as a player does: a
        // script that means to play on says Play after them.
        case kGotoFrame: {
            SwfTimelineOp op = Op(SwfTimelineOp::Kind::GotoFrame);
            op.then = SwfTimelineOp::Then::Stop;
            op.frame = b.u16();
            if (b.ok())
                add(std::move(op));
            break;
        }
        case kGoToLabel: {
            SwfTimelineOp op = Op(SwfTimelineOp::Kind::GotoLabel);
            op.then = SwfTimelineOp::Then::Stop;
            op.label = b.text();
            if (b.ok())
                add(std::move(op));
            break;
        }
        case kGotoFrame2: {
            const uint8_t flags = b.u8();
            const uint16_t bias = (flags & 0x02) != 0 ? b.u16() : 0;
            SwfTimelineOp op;
            op.then = (flags & 0x01) != 0 ? SwfTimelineOp::Then::Play : SwfTimelineOp::Then::Stop;
            if (b.ok() && GotoOf(stack.Pop(), bias, op))
                add(std::move(op));
            break;
        }
        case kPush:
            if (!ReadPush(b, pool, stack))
                stack.Forget();
            break;
        case kPop:
            stack.Pop();
            break;
        case kConstantPool: {
            pool.clear();
            const uint16_t count = b.u16();
            for (uint16_t i = 0; i < count && b.ok(); ++i)
                pool.push_back(b.text());
            if (!b.ok())
                pool.clear();
            break;
        }
        case kSetTarget:
            elsewhere = !b.text().empty();
            stack.Forget();
            break;
        case kDefineFunction:
        case kDefineFunction2:
        case kWith: {
            // The body that follows runs when called, or on another object:
            // not here. Its size ends the record (With: is the record).
            const uint16_t size = body.size() >= 2 ? static_cast<uint16_t>(body[body.size() - 2] |
                                                                            (body[body.size() - 1] << 8))
                                                   : 0;
            r.skip(size);
            if (!r.ok())
                return;
            stack.Forget();
            break;
        }
        case kJump:
        case kIf:
        case kCall:
        case kTry:
        case kThrow:
        case kReturn:
        case kSetTarget2:
            // What follows depends on the run: nothing more is read.
            return;
        default:
            stack.Forget();
            break;
        }
    }
}

// The owned object a posted message carries (a heap string, a finished job, a URL
// copy). Senders move a std::unique_ptr in; the receiver takes it back out by type.
// Whatever nobody takes is freed with the message, so no path can leak it.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

class MessagePayload {
public:
    MessagePayload() noexcept = default;
    // Implicit, so that a std::unique_ptr can be passed wherever a payload is asked.
    template <class T>
    MessagePayload(std::unique_ptr<T> object) noexcept
        : m_object(object.release(), &DeleteAs<T>), m_type(m_object ? &typeid(T) : nullptr)
    {
    }

    MessagePayload(MessagePayload&& other) noexcept
        : m_object(std::move(other.m_object)), m_type(std::exchange(other.m_type, nullptr))
    {
    }
    MessagePayload& operator=(MessagePayload&& other) noexcept
    {
        m_object = std::move(other.m_object);
        m_type = std::exchange(other.m_type, nullptr);
        return *this;
    }
    MessagePayload(const MessagePayload&) = delete;
    MessagePayload& operator=(const MessagePayload&) = delete;

    explicit operator bool() const noexcept { return m_object != nullptr; }

    // True when the payload holds an object of exactly type T.
    template <class T>
    bool Holds() const noexcept
    {
        return m_type != nullptr && *m_type == typeid(T);
    }

    // Hands the object over when it is of type T; otherwise null, and the payload
    // keeps the object so that it is still freed with the message.
    template <class T>
    std::unique_ptr<T> Take() noexcept
    {
        if (!Holds<T>())
            return nullptr;
        m_type = nullptr;
        return std::unique_ptr<T>(static_cast<T*>(m_object.release()));
    }

private:
    using Deleter = void (*)(void*);
    template <class T>
    static void DeleteAs(void* object) noexcept
    {
        delete static_cast<T*>(object);
    }
    static void DeleteNothing(void*) noexcept {}

    std::unique_ptr<void, Deleter> m_object{nullptr, &DeleteNothing};
    const std::type_info* m_type = nullptr;
};

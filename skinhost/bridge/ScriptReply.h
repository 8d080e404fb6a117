// What one bridge request produces while its command runs: the result text, the
// scripts the requesting page runs before execCmd returns, actions that run after
// the reply is sent, and optionally a continuation that asks the page for a value.
// Filled by the commands and the views; sent back by the scheme handler.
#pragma once

#include "skinhost/bridge/ScriptRequest.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ScriptReply {
public:
    // What the continuation reads from the page while it waits.
    enum class Read { Src, Rect };
    using ContinueHandler = std::function<void(const std::string& value, ScriptReply& reply)>;
    struct Continuation {
        Read read = Read::Src;
        std::string elementId;
        ContinueHandler handler;
    };

    explicit ScriptReply(const ScriptRequest& request) : m_request(request) {}
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    const ScriptRequest& Request() const { return m_request; }

    // The text execCmd returns; empty unless a command writes it.
    std::string& Result() { return m_result; }
    const std::string& Result() const { return m_result; }

    // A script the requesting page runs, after the ones added before it.
    void AddEffect(std::string script) { m_effects.push_back(std::move(script)); }
    // Scripts queued for the page before this request ran go first.
    void PrependEffects(std::vector<std::string> scripts);
    const std::vector<std::string>& Effects() const { return m_effects; }

    // Runs after the reply has been sent, in the bridge's queue of commands.
    void Defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }
    std::vector<std::function<void()>> TakeDeferred() { return std::move(m_deferred); }

    // Asks the page to read `read` of the element `elementId` and send it back;
    // `handler` then runs as a command of its own with the value.
    void Continue(Read read, std::string elementId, ContinueHandler handler);
    std::optional<Continuation>& GetContinuation() { return m_continuation; }

private:
    const ScriptRequest& m_request;
    std::string m_result;
    std::vector<std::string> m_effects;
    std::vector<std::function<void()>> m_deferred;
    std::optional<Continuation> m_continuation;
};

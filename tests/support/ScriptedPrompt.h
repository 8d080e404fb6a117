// A prompt service that answers from a script, for tests: each expected question
// is listed with its answer, in order. An unexpected question, one asked while the
// database lock is held, or an expected one never asked fails the running test.
// Installed as the current service for the object's lifetime.
#pragma once

#include "platform/PromptService.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class ScriptedPrompt : public PromptService {
public:
    struct Question {
        std::string text;
        std::string caption;
        PromptIcon icon;
        PromptButtons buttons;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    // The next question must have exactly this text; it gets `answer`.
    ScriptedPrompt& Expect(std::string text, int answer);
    // Every question asked so far, expected or not, in order.
    std::vector<Question> Asked() const;

protected:
    int DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
              PromptButtons buttons) override;
    void Refused(const std::string& text) override;

private:
    struct Step {
        std::string text;
        int answer;
    };

    mutable std::mutex m_mutex;  // the code under test may ask from its worker thread
    std::deque<Step> m_script;
    std::vector<Question> m_asked;
    PromptService* m_previous;
};

// A prompt service for tests that answers every box at once (the first button)
// after running `onAsk`: what the program does while a page's handler waits in
// an alert. Installed as the current service for the object's lifetime.
#pragma once

#include "platform/PromptService.h"

#include <functional>
#include <string>

class ActingPrompt : public PromptService {
public:
    ActingPrompt() : m_previous(PromptService::Install(this)) {}
    ~ActingPrompt() override { PromptService::Install(m_previous); }
    ActingPrompt(const ActingPrompt&) = delete;
    ActingPrompt& operator=(const ActingPrompt&) = delete;
    std::function<void()> onAsk;
    int asked = 0;

protected:
    int DoAsk(const std::string&, const std::string&, PromptIcon, PromptButtons) override
    {
        ++asked;
        if (onAsk)
            onAsk();
        return 1;
    }

private:
    PromptService* m_previous;
};

// The prompt service of the running program: a modal QMessageBox with Japanese
// buttons on the user-interface thread. Other threads hand the question over to
// that thread and wait for the answer, unless AnswerPendingQuestions answers for
// them. Installed by default (PromptService::Current).
#pragma once

#include "platform/PromptService.h"

#include <memory>
#include <mutex>
#include <vector>

class MessageBoxPrompt : public PromptService {
public:
    int AnswerPendingQuestions() override;

protected:
    int DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
              PromptButtons buttons) override;

private:
    struct Pending;

    std::mutex m_pendingLock;
    std::vector<std::shared_ptr<Pending>> m_pending;  // questions of other threads
};

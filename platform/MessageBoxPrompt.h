// The prompt service of the running program: a modal QMessageBox with Japanese
// buttons on the user-interface thread. Other threads hand the question over to
// that thread and wait for the answer. Installed by default (PromptService::Current).
#pragma once

#include "platform/PromptService.h"

class MessageBoxPrompt : public PromptService {
protected:
    int DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
              PromptButtons buttons) override;
};

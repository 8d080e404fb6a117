/*
 * Every question passes through Ask, which decides whether it reaches the service's DoAsk at all.
 * Two process-wide atomics, the installed service and the ending flag, are shared by all threads;
 * the service pointer is not owned here. ShowErrorMessage formats its text and takes the same
 * path.
 */
#include "platform/PromptService.h"

#include "shared/CLocaleScope.h"
#include "platform/DatabaseLock.h"
#include "platform/MessageBoxPrompt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::atomic<PromptService*> g_installedPrompt{nullptr};
std::atomic<bool> g_ending{false};

__attribute__((format(printf, 1, 0))) std::string FormatV(const char* format, va_list args)
{
    const CLocaleScope cLocale;
    va_list copy;
    va_copy(copy, args);
    // Measures first, on a copy, because vsnprintf uses up the argument list that the second call
    // needs.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A formatting error gives a negative length and, like an empty result, ends as an empty text.
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    return text;
}

}  // namespace

int PromptService::Ask(const std::string& text, const std::string& caption, PromptIcon icon,
                       PromptButtons buttons)
{
    // Checked before the ending flag, so a caller with the lock gets PROMPT_REFUSED even while the
    // program ends.
    if (DatabaseLock::IsAnyHeldByCurrentThread()) {
        Refused(text);
        return PROMPT_REFUSED;
    }
    if (g_ending.load()) {
        // Nobody is there to read it any more, yet it is not lost.
        std::fprintf(stderr, "%s\n", text.c_str());
        return CloseAnswer(buttons);
    }
    return DoAsk(text, caption.empty() ? std::string("Quazel") : caption, icon, buttons);
}

int PromptService::CloseAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return IDOK;
    // This box has no Cancel, so closing it counts as No.
    case PromptButtons::YesNo: return IDNO;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel: return IDCANCEL;
    }
    return IDCANCEL;
}

void PromptService::SetEnding(bool ending)
{
    g_ending.store(ending);
}

bool PromptService::IsEnding()
{
    return g_ending.load();
}

void PromptService::Refused(const std::string& text)
{
    std::fprintf(stderr, "Question refused while the database lock is held: %s\n", text.c_str());
}

PromptService& PromptService::Current()
{
    // Loaded once, so the pointer tested is the pointer used.
    if (PromptService* installed = g_installedPrompt.load())
        return *installed;
    static MessageBoxPrompt messageBoxes;
    return messageBoxes;
}

PromptService* PromptService::Install(PromptService* service)
{
    // Null when the message boxes were in use; passing the result back to Install restores the
    // earlier state.
    return g_installedPrompt.exchange(service);
}

int ShowErrorMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    return PromptService::Current().Ask(text, std::string(), PromptIcon::Error, PromptButtons::Ok);
}

/*
 * Plays a queue of expected questions: Expect appends a step, DoAsk uses up the front one when its
 * text matches, and the destructor reports the steps left over. DoAsk records a question before
 * judging it, so Asked also shows the unexpected ones.
 */
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <utility>

// Install's result is kept and installed again by the destructor, so nested objects must end in
// reverse order.
ScriptedPrompt::ScriptedPrompt() : m_previous(PromptService::Install(this)) {}

ScriptedPrompt::~ScriptedPrompt()
{
    PromptService::Install(m_previous);
    for (const Step& step : m_script)
        ADD_FAILURE() << "expected question never asked: " << step.text;
}

ScriptedPrompt& ScriptedPrompt::Expect(std::string text, int answer)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_script.push_back({std::move(text), answer});
    return *this;
}

std::vector<ScriptedPrompt::Question> ScriptedPrompt::Asked() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_asked;
}

int ScriptedPrompt::DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
                          PromptButtons buttons)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_asked.push_back({text, caption, icon, buttons});
    // On a mismatch the front step stays queued, so a stray question does not use up the expected
    // one.
    if (m_script.empty() || m_script.front().text != text) {
        ADD_FAILURE() << "unexpected question: " << text
                      << (m_script.empty() ? std::string() : "\n  expected: " + m_script.front().text);
        // The answer that changes nothing, so the code under test does no harm.
        return buttons == PromptButtons::Ok ? IDOK : buttons == PromptButtons::YesNo ? IDNO : IDCANCEL;
    }
    const int answer = m_script.front().answer;
    m_script.pop_front();
    return answer;
}

void ScriptedPrompt::Refused(const std::string& text)
{
    ADD_FAILURE() << "question asked while holding the database lock: " << text;
}

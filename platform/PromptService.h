// The one way the program puts a message box or a question in front of the user.
// Core code and jobs call PromptService::Current().Ask or ShowErrorMessage from any
// thread; the program uses the message-box service, tests install a scripted one.
#pragma once

#include <string>

enum class PromptIcon { None, Error, Warning, Question, Information };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };

// The answers, numbered as the callers have always compared them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Ask's answer when it refused to ask (see Ask).
constexpr int PROMPT_REFUSED = 0;

class PromptService {
public:
    virtual ~PromptService() = default;

    // Shows `text` and returns the answer (IDOK, IDCANCEL, IDYES or IDNO). An empty
    // caption means "Quazel". A caller holding the database lock would stall every
    // other thread while the user reads: it is refused with PROMPT_REFUSED, unasked.
    // While the program ends (SetEnding) nothing is shown: the answer is the one
    // the box's Cancel or close button gives, and the text goes to standard error.
    int Ask(const std::string& text, const std::string& caption, PromptIcon icon, PromptButtons buttons);

    // The answer of a box with these buttons closed without a choice (Escape or
    // its close button): the one that changes nothing.
    static int CloseAnswer(PromptButtons buttons);
    // Whether the program is ending: set once the session has asked it to end,
    // for every service; tests clear it again.
    static void SetEnding(bool ending);
    static bool IsEnding();

    // Answers every question that another thread is still waiting on as if its
    // box had been closed without a button (the answer that changes nothing),
    // and lets those threads go on. For a thread that must wait for them and so
    // cannot show their boxes: stopping the worker. Returns how many it answered;
    // a service that keeps nobody waiting answers none.
    virtual int AnswerPendingQuestions() { return 0; }

    // The service every caller uses: the installed one, else the message boxes.
    static PromptService& Current();
    // Makes `service` the current one (null: back to the message boxes) and
    // returns the one installed before. The caller keeps ownership.
    static PromptService* Install(PromptService* service);

protected:
    virtual int DoAsk(const std::string& text, const std::string& caption, PromptIcon icon,
                      PromptButtons buttons) = 0;
    // Told about a refused question; by default it is written to standard error.
    virtual void Refused(const std::string& text);
};

// Formats printf-style and shows the text with the error icon and an OK button on
// the current service; returns its answer. Text from outside goes in as an
// argument of "%s", never as the format.
int ShowErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

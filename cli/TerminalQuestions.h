#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "app/JobQuestions.h"

// The job's questions on a terminal: asked on standard error and answered from standard input
// when that is a terminal. Without one, --yes answers them; otherwise the answer is Cancel or No.
class CTerminalQuestions : public CJobQuestions
{
public:
    // beforePrompt clears whatever progress stands on the prompts' stream.
    CTerminalQuestions(std::istream& answers, std::ostream& prompts, bool answersFromTerminal, bool assumeYes,
        std::function<void()> beforePrompt);

    int AskMissingFiles(const std::vector<std::string>& missing) override;
    int AskYesNo(const std::string& question) override;

private:
    enum class Answer { kYes, kNo, kNone };
    Answer Ask(const std::string& prompt);

    std::istream& m_answers;
    std::ostream& m_prompts;
    bool m_interactive;
    bool m_assumeYes;
    std::function<void()> m_beforePrompt;
};

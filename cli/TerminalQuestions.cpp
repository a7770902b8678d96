/*
 * Puts the job's questions to the user as text and turns the replies into DialogResult codes. Both
 * public questions go through Ask, which tells yes, no and no answer apart, and each maps these in
 * its own way.
 */
#include "TerminalQuestions.h"

#include <string>

#include "PrintableText.h"
#include "platform/TextCompare.h"

// Both streams are kept as references and must outlive this object.
CTerminalQuestions::CTerminalQuestions(std::istream& answers, std::ostream& prompts, bool answersFromTerminal,
    bool assumeYes, std::function<void()> beforePrompt)
    : m_answers(answers)
    , m_prompts(prompts)
    , m_interactive(answersFromTerminal)
    , m_assumeYes(assumeYes)
    , m_beforePrompt(std::move(beforePrompt))
{ }

// A no and a missing answer both cancel here; only yes goes on.
int CTerminalQuestions::AskMissingFiles(const std::vector<std::string>& missing)
{
    m_beforePrompt();
    for (const std::string& path : missing) {
        m_prompts << PrintableText::Escaped(path) << '\n';
    }
    switch (Ask("These songs of the playlist were not found. Go on without them?")) {
    case Answer::kYes:
        return DialogResult::kOk;
    case Answer::kNo:
    case Answer::kNone:
        break;
    }
    if (!m_interactive) {
        m_prompts << "Stopped; --yes or --ignore-missing goes on without them.\n";
    }
    return DialogResult::kCancel;
}

// Unlike a missing answer, which cancels, a no is passed on as kNo.
int CTerminalQuestions::AskYesNo(const std::string& question)
{
    m_beforePrompt();
    m_beforePrompt();
    switch (Ask(question)) {
    case Answer::kYes:
        return DialogResult::kYes;
    case Answer::kNo:
        return DialogResult::kNo;
    case Answer::kNone:
        break;
    }
    if (!m_interactive) {
        m_prompts << "Stopped; --yes answers yes.\n";
    }
    return DialogResult::kCancel;
}

CTerminalQuestions::Answer CTerminalQuestions::Ask(const std::string& prompt)
{
    // Checked first, so --yes answers even at a terminal; the prompt is still written, with its
    // answer.
    if (m_assumeYes) {
        m_prompts << prompt << " yes (--yes)\n";
        return Answer::kYes;
    }
    if (!m_interactive) {
        m_prompts << prompt << '\n';
        return Answer::kNone;
    }
    for (;;) {
        m_prompts << prompt << " [y/n] " << std::flush;
        std::string line;
        // End of input counts as no answer; without this exit the loop would never end. Any other
        // reply, an empty line included, asks again.
        if (!std::getline(m_answers, line)) {
            m_prompts << '\n';
            return Answer::kNone;
        }
        if (platform::EqualsNoCase(line, "y") || platform::EqualsNoCase(line, "yes")) {
            return Answer::kYes;
        }
        if (platform::EqualsNoCase(line, "n") || platform::EqualsNoCase(line, "no")) {
            return Answer::kNo;
        }
    }
}

#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Drives the real dialogs the way a user would, without a user.
namespace GuiDriver {

// Drops local files on a widget: a drag entering, then the drop. Returns whether the drag was
// accepted.
bool DropFiles(QWidget* target, const std::vector<std::string>& paths);

// Runs the window system's events until the condition holds (or, as a guard, ten seconds passed).
bool WaitFor(const std::function<bool()>& condition);

// Once a modal dialog other than `owner` opens, hands it to answer, which looks at it and ends it.
void AnswerNextModal(const QWidget* owner, std::function<void(QWidget*)> answer);

// Presses a key on a widget.
void PressKey(QWidget* widget, int key);

} // namespace GuiDriver

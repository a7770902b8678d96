#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QUrl>

class QWidget;

// Stands in for the desktop's handler of web addresses while it lives, and keeps what it was asked
// to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(const QString& scheme);
    ~UrlRecorder() override;

    std::vector<QUrl> opened;

public Q_SLOTS:
    void Open(const QUrl& url) { opened.push_back(url); }

private:
    QString m_scheme;
};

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

// A left click (press and release) at a point of a widget; a release alone, ending a press made
// elsewhere.
void Click(QWidget* widget, QPoint at);
void ReleaseAt(QWidget* widget, QPoint at);

} // namespace GuiDriver

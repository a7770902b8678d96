/*
 * Simulates user input for GUI tests by building Qt events and sending them straight to a widget,
 * so each handler has run by the time a helper returns. Modal dialogs block their opener, so
 * AnswerNextModal is armed beforehand and does its work from a timer inside the dialog's own event
 * loop. UrlRecorder diverts one URL scheme from the desktop for its lifetime.
 */
#include "GuiDriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

UrlRecorder::UrlRecorder(const QString& scheme)
    : m_scheme(scheme)
{
    // Qt invokes the handler by this name, so Open must remain a slot taking a QUrl.
    QDesktopServices::setUrlHandler(m_scheme, this, "Open");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

namespace GuiDriver {

bool DropFiles(QWidget* target, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    data.setUrls(urls);
    const QPoint where(10, 10);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag ends here, and the target gets no drop event.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer guard(10000);
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events.
    while (!condition()) {
        if (guard.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void AnswerNextModal(const QWidget* owner, std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, owner, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A null owner excludes no dialog; a modal owner is skipped until its child opens.
        if (modal == nullptr || modal == owner || !modal->isVisible()) {
            return;
        }
        // Stopped before answering, because answer may run a nested event loop in which another
        // tick would call it again.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void Click(QWidget* widget, QPoint at)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void ReleaseAt(QWidget* widget, QPoint at)
{
    // Sent without hit testing, so a point outside the widget, such as (-20, -20), still reaches
    // it.
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace GuiDriver

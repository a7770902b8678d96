#include "WindowFrontEnd.h"

#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include "ProgramIcon.h"
#include "ZobrelDlg.h"
#include "app/JobQuestions.h"
#include "platform/Interruption.h"

namespace WindowFrontEnd {

namespace {

// Where no display can be had, the window system would end the program with an abort; a plain
// word and the headless mode serve the user better.
bool DisplayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int Run(int argc, char** argv, const std::optional<std::string>& playlist)
{
    if (!DisplayAvailable()) {
        std::cerr << "zobrel: there is no display to open the window on; 'zobrel --headless PLAYLIST' works "
                     "without one.\n";
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    CZobrelDlg window;
    if (playlist) {
        window.ProcessPlaylistWhenPainted(*playlist);
    }
    // SIGINT and SIGTERM stop a running job as its stop does (the copy in progress dropped, what
    // was copied flushed), then the window closes; a second signal ends the program at once.
    const int signalled = platform::Interruption::SignalDescriptor();
    platform::Interruption::CatchSignals();
    std::optional<QSocketNotifier> signals;
    if (signalled >= 0) {
        signals.emplace(signalled, QSocketNotifier::Read);
        QObject::connect(
            &*signals, &QSocketNotifier::activated, &window, [&window] { window.done(DialogResult::kCancel); });
    }
    window.DoModal();
    return 0;
}

} // namespace WindowFrontEnd

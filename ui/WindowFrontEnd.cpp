#include "WindowFrontEnd.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "ProgramIcon.h"
#include "ZobrelDlg.h"

namespace WindowFrontEnd {

int Run(int argc, char** argv, const std::optional<std::string>& playlist)
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    CZobrelDlg window;
    if (playlist) {
        QTimer::singleShot(0, &window, [&window, &playlist] { window.ProcessDroppedPlaylist(*playlist); });
    }
    window.DoModal();
    return 0;
}

} // namespace WindowFrontEnd

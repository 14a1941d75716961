#include "app/WindowProgram.h"

#include <QApplication>
#include <cstdio>

#include "app/TarvikApp.h"
#include "engine/platform/StopSignal.h"
#include "ui/windows/CommandLine.h"

namespace {

// Qt would abort with several lines of its own when it finds no display.
bool CanShowWindows()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int RunWindowProgram(int argc, char** argv)
{
    if (!CanShowWindows()) {
        std::fputs("tarvik: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY); без окна работает tarvik-cli\n", stderr);
        return 1;
    }
    // Before Qt starts: a signal that comes meanwhile waits in the pipe.
    const int stopSignals = InstallStopSignalPipe();
    // Fractional desktop scale factors (1.25, 1.5) are followed as they are.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, -style ...) out of argv; the rest is the command line.
    CTarvikApp app(CommandLineText(argc, argv), stopSignals);
    app.InitInstance();
    return 0;
}

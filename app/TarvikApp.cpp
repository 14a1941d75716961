#include "app/TarvikApp.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/FileTypeRegistration.h"
#include "app/QtTranslation.h"
#include "app/StopSignalWatcher.h"
#include "engine/platform/StopSignal.h"
#include "res/VersionInfo.h"
#include "ui/dialog/QtText.h"
#include "ui/windows/TarvikDlg.h"

namespace {

// The session's log (a desktop keeps the standard error of its programs)
// then holds what the window last said, a stopped copy's outcome among it.
void WriteLogToStandardError(const CLogModel& log, int signal)
{
    std::fprintf(stderr, "tarvik: завершение по сигналу %d; журнал окна:\n", signal);
    for (int line = 0; line < log.GetLineCount(); ++line)
        std::fprintf(stderr, "%s\n", ToQString(log.GetLineText(line)).toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

bool CTarvikApp::InitInstance()
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(TARVIK_FILE_VERSION));
    // Lets the desktop match the windows with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/131.svg")));
    InstallQtTranslation(*QCoreApplication::instance());
    RegisterFileType();

    const CStopSignalWatcher stopSignals(m_nStopSignalPipe);
    CTarvikDlg dlg(m_strCommandLine);
    dlg.DoModal();
    if (const int signal = stopSignals.Signal()) {
        WriteLogToStandardError(dlg.GetLog(), signal);
        // No job runs any more and every file is closed.
        EndBySignal(signal);
    }
    return false;
}

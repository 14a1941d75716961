#pragma once
// The application object: it registers the snapshot file type and runs the
// main window with the command line for the program's whole life.

#include "engine/platform/CString.h"

class CTarvikApp {
public:
    // `stopSignalPipe`: where the stop signals arrive (InstallStopSignalPipe), or -1.
    CTarvikApp(CString commandLine, int stopSignalPipe)
        : m_strCommandLine(std::move(commandLine)), m_nStopSignalPipe(stopSignalPipe)
    {
    }

    // Returns false: the program ends once the main window has closed. After
    // a stop signal it does not return: the log goes to the standard error
    // (the window with it is gone), and the program ends by that signal.
    bool InitInstance();

private:
    CString m_strCommandLine;
    int m_nStopSignalPipe;
};

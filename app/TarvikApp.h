#pragma once
// The application object: it registers the snapshot file type and runs the
// main window with the command line for the program's whole life.

#include "engine/platform/CString.h"

class CTarvikApp {
public:
    explicit CTarvikApp(CString commandLine) : m_strCommandLine(std::move(commandLine)) {}

    // Returns false: the program ends once the main window has closed.
    bool InitInstance();

private:
    CString m_strCommandLine;
};

#pragma once
// SIGINT and SIGTERM end the window program in order, as a desktop's logout
// asks: the running job stops and its outcome goes into the log (a copy
// removes the file it was writing), the questions and dialogs close, and the
// main window ends. The signal's handler only writes a byte into a pipe;
// the window's thread reads it here, between two events.

#include <QSocketNotifier>
#include <memory>

class CStopSignalWatcher {
public:
    // `pipe`: InstallStopSignalPipe's read end; -1 watches nothing.
    explicit CStopSignalWatcher(int pipe);

    // The signal that came, or 0.
    int Signal() const { return m_nSignal; }

private:
    void OnSignal();

    int m_nPipe;
    int m_nSignal = 0;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};

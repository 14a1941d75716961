/*
 * Turns the first stop signal read from the pipe into a request to close the open prompts and
 * modal dialogs.
 */
#include "app/StopSignalWatcher.h"

#include "engine/platform/StopSignal.h"
#include "ui/dialog/Dialog.h"
#include "ui/dialog/UserPrompts.h"

CStopSignalWatcher::CStopSignalWatcher(int pipe) : m_nPipe(pipe)
{
    if (pipe < 0)
        return;
    m_pNotifier = std::make_unique<QSocketNotifier>(pipe, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { OnSignal(); });
}

void CStopSignalWatcher::OnSignal()
{
    const int signal = ReadStopSignal(m_nPipe);
    if (signal == 0 || m_nSignal != 0)
        return;
    // Stored before the dialogs are told to close, so that Signal() already answers when the main
    // window's DoModal returns.
    m_nSignal = signal;
    // Only the first counts; a second ends the program in its handler.
    m_pNotifier->setEnabled(false);
    EndUserPrompts();
    CDialog::EndModalDialogs();
}

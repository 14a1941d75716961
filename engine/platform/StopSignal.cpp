/*
 * Hands the first stop signal to a callback, or as a byte to a pipe, and lets the next one end the
 * process. The handler shares its state with the rest through three lock-free atomics; the
 * callback and the pipe's write end are stored before the handler is installed, so a signal
 * arriving at once finds them set.
 */
#include "engine/platform/StopSignal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<bool> g_signalled{false};
std::atomic<void (*)(int)> g_onFirstSignal{nullptr};
std::atomic<int> g_pipeWriteEnd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<void (*)(int)>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

void OnStopSignal(int signal)
{
    // One flag for both signals: SIGTERM after SIGINT counts as the second.
    if (g_signalled.exchange(true)) {
        EndBySignal(signal);
        return;
    }
    if (void (*onFirst)(int) = g_onFirstSignal.load())
        onFirst(signal);
}

// write() alone, and errno as it was: the handler may interrupt any call.
void WriteSignalToPipe(int signal)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_pipeWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

void InstallStopSignalHandler(void (*onFirstSignal)(int))
{
    g_onFirstSignal.store(onFirstSignal);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
        sigaddset(&unblock, signal);
    }
    // Comes last, when the handlers are in place, since a waiting signal is delivered here.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

int InstallStopSignalPipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_pipeWriteEnd.store(ends[1]);
    InstallStopSignalHandler(WriteSignalToPipe);
    return ends[0];
}

int ReadStopSignal(int readEnd)
{
    unsigned char byte = 0;
    return read(readEnd, &byte, 1) == 1 ? byte : 0;
}

void EndBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Inside the handler the signal is blocked, so it takes effect when the handler returns.
    raise(signal);
}

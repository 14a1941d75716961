#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_signalled{false};
std::atomic<CWorker*> g_worker{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<CWorker*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Only lock-free atomic stores, signal() and raise(): all safe in a handler.
extern "C" void OnStopSignal(int signal)
{
    if (g_signalled.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    if (CWorker* worker = g_worker.load())
        worker->m_bStop.store(true);
}

}  // namespace

void InstallStopSignals()
{
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

bool StopSignalled() { return g_signalled.load(); }

void WatchForStop(CWorker* worker)
{
    g_worker.store(worker);
    // A signal between two jobs: Start has just cleared the stop request.
    if (worker && g_signalled.load())
        worker->m_bStop.store(true);
}

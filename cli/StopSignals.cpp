#include "cli/StopSignals.h"

#include <atomic>

#include "engine/platform/StopSignal.h"

namespace {

std::atomic<bool> g_signalled{false};
std::atomic<CWorker*> g_worker{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<CWorker*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// Lock-free atomics only: this runs in the signal handler.
void OnStopSignal(int)
{
    g_signalled.store(true);
    if (CWorker* worker = g_worker.load())
        worker->RequestStopFromSignal();
}

}  // namespace

void InstallStopSignals() { InstallStopSignalHandler(OnStopSignal); }

bool StopSignalled() { return g_signalled.load(); }

void WatchForStop(CWorker* worker)
{
    g_worker.store(worker);
    // A signal between two jobs: Start has just cleared the stop request.
    if (worker && g_signalled.load())
        worker->RequestStopFromSignal();
}

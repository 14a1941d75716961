/*
 * Keeps the injected faults and the one observer behind a mutex, with g_any telling whether either
 * exists, so that Find costs one atomic load when there is nothing to consult. Inject, ClearAll
 * and ScopedObserver refresh that flag under the same lock. Counting runs apart from it: Note
 * takes no mutex and adds to a kind's counter while a ScopedCounter holds that kind's bit in
 * g_counting.
 */
#include "engine/platform/FaultSeam.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace faults {
namespace {

struct Fault {
    Op op;
    CString path;
    int error;
    uint64_t afterBytes;
};

std::atomic<bool> g_any{false};
constexpr size_t kOps = static_cast<size_t>(Op::Rename) + 1;
std::atomic<unsigned> g_counting{0};  // one bit per kind
std::atomic<uint64_t> g_counts[kOps];

unsigned Bit(Op op) { return 1u << static_cast<unsigned>(op); }
std::mutex g_mutex;
std::vector<Fault> g_faults;
Observer g_observer;

// With g_mutex held.
void UpdateAny() { g_any.store(!g_faults.empty() || g_observer, std::memory_order_release); }

}  // namespace

void Inject(Op op, const CString& path, int error, uint64_t afterBytes)
{
    const std::lock_guard lock(g_mutex);
    g_faults.push_back({op, path, error, afterBytes});
    UpdateAny();
}

void ClearAll()
{
    const std::lock_guard lock(g_mutex);
    g_faults.clear();
    UpdateAny();
}

void Note(Op op)
{
    if (g_counting.load(std::memory_order_relaxed) & Bit(op))
        g_counts[static_cast<size_t>(op)].fetch_add(1, std::memory_order_relaxed);
}

ScopedCounter::ScopedCounter(Op op) : m_op(op)
{
    // Zeroed before the bit is set, so that the count does not start from what an earlier counter
    // of this kind left.
    g_counts[static_cast<size_t>(op)].store(0);
    g_counting.fetch_or(Bit(op));
}

ScopedCounter::~ScopedCounter() { g_counting.fetch_and(~Bit(m_op)); }

uint64_t ScopedCounter::Count() const { return g_counts[static_cast<size_t>(m_op)].load(); }

ScopedObserver::ScopedObserver(Observer observer)
{
    const std::lock_guard lock(g_mutex);
    g_observer = std::move(observer);
    UpdateAny();
}

ScopedObserver::~ScopedObserver()
{
    const std::lock_guard lock(g_mutex);
    g_observer = nullptr;
    UpdateAny();
}

bool Any() { return g_any.load(std::memory_order_acquire); }

int Find(Op op, const CString& path, uint64_t* afterBytes)
{
    if (!Any())
        return 0;
    // The observer is copied and called with the mutex released: it may call Inject or ClearAll,
    // which take the same non-recursive mutex, and a fault it installs already applies to this
    // operation.
    Observer observer;
    {
        const std::lock_guard lock(g_mutex);
        observer = g_observer;
    }
    if (observer)
        observer(op, path);
    const std::lock_guard lock(g_mutex);
    // The first match wins, so a later fault for the same kind and path stays hidden until
    // ClearAll.
    for (const Fault& fault : g_faults) {
        if (fault.op == op && fault.path == path) {
            if (afterBytes)
                *afterBytes = fault.afterBytes;
            return fault.error;
        }
    }
    return 0;
}

}  // namespace faults

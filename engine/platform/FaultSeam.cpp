#include "engine/platform/FaultSeam.h"

#include <atomic>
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
std::mutex g_mutex;
std::vector<Fault> g_faults;

}  // namespace

void Inject(Op op, const CString& path, int error, uint64_t afterBytes)
{
    const std::lock_guard lock(g_mutex);
    g_faults.push_back({op, path, error, afterBytes});
    g_any.store(true, std::memory_order_release);
}

void ClearAll()
{
    const std::lock_guard lock(g_mutex);
    g_faults.clear();
    g_any.store(false, std::memory_order_release);
}

bool Any() { return g_any.load(std::memory_order_acquire); }

int Find(Op op, const CString& path, uint64_t* afterBytes)
{
    if (!Any())
        return 0;
    const std::lock_guard lock(g_mutex);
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

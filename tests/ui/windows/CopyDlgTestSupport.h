#pragma once
// Helpers of the copy dialog's tests: a target and a changed source in one
// temporary tree, a worker that has compared them, and a gate that holds a
// copy on its thread until the test lets it go.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempTree.h"
#include "worker/Worker.h"

// target/ with five files; source/ the same with `changed` of them rewritten
// and `removed` of the others left out.
void MakeTransferTrees(const TempTree& tree, int changed, int removed = 0);
// The source's path of file `k` (relative to the tree).
std::string SourceFile(int k);

// Scans target/ as the snapshot and source/ as the source, and compares them.
void Compare(CWorker& worker, const TempTree& tree);

// Replaces the clock: every reading is a second after the last, so every
// paced report is due. When armed, the first reading on another thread than
// the one that made the gate holds that thread until Release.
class CCopyGate {
public:
    explicit CCopyGate(bool armed);
    ~CCopyGate();
    CCopyGate(const CCopyGate&) = delete;
    CCopyGate& operator=(const CCopyGate&) = delete;

    bool WaitUntilHeld();
    void Release();

private:
    static uint32_t Tick();

    static inline CCopyGate* s_pGate = nullptr;
    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_nTicks = 0;
    bool m_bArmed;
    bool m_bHeld = false;
};

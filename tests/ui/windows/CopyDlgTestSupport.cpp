/*
 * Builds paired target and source trees, has a worker scan and compare them, and can freeze a copy
 * partway through the clock that the copy reads. The gate installs its own tick function, which
 * reaches the gate through a static pointer, so no two gates may exist at once.
 */
#include "tests/ui/windows/CopyDlgTestSupport.h"

#include <chrono>

#include "engine/platform/Ticks.h"
#include "tests/support/RecordingTarget.h"

std::string SourceFile(int k) { return "source/d" + std::to_string(k % 2) + "/f" + std::to_string(k) + ".txt"; }

void MakeTransferTrees(const TempTree& tree, int changed, int removed)
{
    for (int k = 0; k < 5; ++k) {
        const std::string name = SourceFile(k).substr(std::string("source/").size());
        tree.File("target/" + name, "as on the target " + std::to_string(k));
        // With 2 changed and 1 removed, files 0 and 1 are rewritten, 2 and 3 match, and 4 is left
        // out though its folder d0 is still made. A file in both ranges counts as changed.
        if (k < changed)
            tree.File("source/" + name, "changed on the source, now longer " + std::to_string(k));
        else if (k >= 5 - removed)
            tree.Folder("source/d" + std::to_string(k % 2));
        else
            tree.File("source/" + name, "as on the target " + std::to_string(k));
    }
}

void Compare(CWorker& worker, const TempTree& tree)
{
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("target"));
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("source"));
    RunJob(worker, OP_COMPARE, {});
}

CCopyGate::CCopyGate(bool armed) : m_bArmed(armed)
{
    s_pGate = this;
    SetTickSourceForTests(&CCopyGate::Tick);
}

CCopyGate::~CCopyGate()
{
    Release();
    SetTickSourceForTests(nullptr);
    s_pGate = nullptr;
}

bool CCopyGate::WaitUntilHeld()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_bHeld; });
}

void CCopyGate::Release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bArmed = false;
    }
    m_changed.notify_all();
}

uint32_t CCopyGate::Tick()
{
    CCopyGate& gate = *s_pGate;
    std::unique_lock lock(gate.m_mutex);
    // The held flag is not reset, so one reading at most is stopped.
    if (gate.m_bArmed && !gate.m_bHeld && std::this_thread::get_id() != gate.m_owner) {
        gate.m_bHeld = true;
        gate.m_changed.notify_all();
        gate.m_changed.wait(lock, [&gate] { return !gate.m_bArmed; });
    }
    return ++gate.m_nTicks * 1000u;
}

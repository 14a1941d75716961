#include "store/ParallelDigests.h"

#include <algorithm>

#include "engine/RootPath.h"
#include "engine/platform/DirectoryListing.h"
#include "engine/platform/IoBuffer.h"
#include "engine/platform/JobThread.h"
#include "engine/platform/RootedFolder.h"
#include "store/FileDigest.h"

bool HasContentDigest(const CAttributes& item)
{
    return !item.IsFolder() && (item.IsLink() || (item.m_dwAttributes & FILE_ATTRIBUTE_SYSTEM) == 0);
}

unsigned DigestThreadCount(unsigned setting) { return setting != 0 ? setting : AvailableProcessors(); }

CParallelDigests::CParallelDigests(CItemTable& table, const CString& root, unsigned threads, Wanted wanted,
                                   Checkpoint checkpoint, BlockHook afterBlock)
    : m_table(table),
      m_strRoot(root),
      m_nThreads(std::max(threads, 1u)),
      m_wanted(std::move(wanted)),
      m_checkpoint(std::move(checkpoint)),
      m_afterBlock(std::move(afterBlock))
{
}

CParallelDigests::~CParallelDigests()
{
    Stop();  // helpers end at their next block
    for (std::thread& helper : m_helpers)
        helper.join();
}

bool CParallelDigests::HashAll()
{
    for (unsigned k = 1; k < m_nThreads; ++k)
        m_helpers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& helper : m_helpers)
        helper.join();
    m_helpers.clear();
    if (m_afterBlock && m_nThreads > 1)
        m_afterBlock(m_nHashed.load());  // the last blocks may have found the hook busy
    return !Stopped();
}

void CParallelDigests::Start()
{
    const auto size = static_cast<size_t>(m_table.GetSize());
    m_done = std::make_unique<std::atomic<uint8_t>[]>(size);
    for (unsigned k = 0; k < m_nThreads; ++k)
        m_helpers.emplace_back([this] { Work(); });
}

bool CParallelDigests::WaitFor(int index)
{
    const auto k = static_cast<size_t>(index);
    if (m_done[k].load(std::memory_order_acquire) != 0)
        return true;  // the usual case once the helpers are ahead: no lock
    m_nWaitingFor.store(index);  // seen by the helper that marks it, or it is seen marked below
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [&] { return m_done[k].load() != 0 || Stopped(); });
    m_nWaitingFor.store(-1);
    return m_done[k].load() != 0;
}

void CParallelDigests::Work()
{
    const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
    // Each thread its own tree: it keeps the folders of its last entry open.
    CRootedFolder tree;
    tree.KeepFoldersOpen();
    tree.Open(m_strRoot);  // a root that cannot be opened leaves every digest unread
    CString path;  // reused: one allocation fewer per file
    const int size = m_table.GetSize();
    while (!Stopped() && !AskCheckpoint()) {
        const int index = m_nNext.fetch_add(1);
        if (index >= size)
            break;
        if (m_wanted(m_table[index]))
            HashOne(m_table[index], tree, path, buffer.get());
        if (!Stopped())
            MarkDone(index);
    }
}

bool CParallelDigests::AskCheckpoint()
{
    if (!m_checkpoint || !m_checkpoint())
        return false;
    Stop();
    return true;
}

void CParallelDigests::Stop()
{
    {
        const std::lock_guard lock(m_doneMutex);  // a waiter between its test and its sleep cannot miss it
        m_bStopped = true;
    }
    m_doneChanged.notify_all();
}

void CParallelDigests::HashOne(CAttributes& item, const CRootedFolder& tree, CString& path, unsigned char* buffer)
{
    path.Str().assign(item.PathView());
    GetEntryDigest(tree, PathBelowRoot(path, m_strRoot), path, item.IsLink(), item.m_Digest, buffer,
                   [this](size_t got) { return AfterBlock(got); });
}

bool CParallelDigests::AfterBlock(size_t got)
{
    m_nHashed.fetch_add(got);
    // A thread that finds the hook busy passes on: the one in it reads the
    // total under the lock, so each call sees at least what the last saw.
    if (m_afterBlock && m_hookMutex.try_lock()) {
        m_afterBlock(m_nHashed.load());
        m_hookMutex.unlock();
    }
    return !Stopped() && !AskCheckpoint();
}

void CParallelDigests::MarkDone(int index)
{
    if (!m_done)
        return;
    m_done[static_cast<size_t>(index)].store(1);
    // Only the entry the caller sleeps on wakes it; the lock orders the
    // wake-up after a caller's last test before its sleep.
    if (m_nWaitingFor.load() == index) {
        { const std::lock_guard lock(m_doneMutex); }
        m_doneChanged.notify_all();
    }
}

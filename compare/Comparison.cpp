// The comparison job: pairs the source table with the snapshot table folder by
// folder and name by name, lists new and changed source files in m_CopyList
// and vanished snapshot entries in m_DeleteList, both depth first, and moves
// digests into the source table so that an unchanged file keeps the
// snapshot's digest when the source table is saved as the next snapshot.

#include <cstring>
#include <memory>
#include <vector>

#include "compare/PairedWalk.h"
#include "engine/Worker.h"
#include "store/FileDigest.h"

namespace {

bool SameDigest(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, DIGEST_SIZE) == 0; }

bool SameMetadata(const CAttributes& source, const CAttributes& snapshot)
{
    return source.m_dwAttributes == snapshot.m_dwAttributes && source.m_tCreated == snapshot.m_tCreated &&
           source.m_tModified == snapshot.m_tModified;
}

// The file decision once sizes are equal and attributes or times differ.
// Digests are read from disk only where the source has none to offer.
bool ContentChanged(CAttributes& source, const CAttributes& snapshot)
{
    if (!snapshot.HasDigest()) {
        if (!source.HasDigest())
            GetFileDigest(source.GetPath(), source.m_Digest);  // untouched on failure
        return true;
    }
    if (source.HasDigest())
        return !SameDigest(source.m_Digest, snapshot.m_Digest);
    unsigned char computed[DIGEST_SIZE];
    if (!GetFileDigest(source.GetPath(), computed))
        return false;  // cannot tell: keep the snapshot's word for it
    std::memcpy(source.m_Digest, computed, DIGEST_SIZE);
    return !SameDigest(computed, snapshot.m_Digest);
}

// Decides a source file against its partner and leaves the source digest as
// the decision requires: cleared when the size differs, the snapshot's when
// unchanged, computed or kept otherwise.
bool FileChanged(CAttributes& source, const CAttributes& snapshot)
{
    if (source.m_nSize != snapshot.m_nSize) {
        source.ClearDigest();
        return true;
    }
    const bool changed = !SameMetadata(source, snapshot) && ContentChanged(source, snapshot);
    if (!changed)
        std::memcpy(source.m_Digest, snapshot.m_Digest, DIGEST_SIZE);
    return changed;
}

void ListNewFile(CWorker& worker, int source)
{
    CAttributes& item = worker.m_SourceItems[source];
    item.m_bChanged = 1;
    item.ClearDigest();
    worker.m_CopyList.Add(source);
}

}  // namespace

void CWorker::Compare()
{
    m_nSourceCount = m_SourceItems.GetSize();
    m_nSnapshotCount = m_SnapshotItems.GetSize();
    if (m_nSourceCount > 0 && m_nSnapshotCount > 0) {
        m_CopyList.RemoveAll();
        m_DeleteList.RemoveAll();
        m_pMarks = std::make_unique<uint8_t[]>(static_cast<size_t>(m_nSnapshotCount));  // zeroed
        FindChanges(0, 0, -1, -1);
        m_pMarks = std::make_unique<uint8_t[]>(static_cast<size_t>(m_nSourceCount));
        FindVanished(0, 0, -1, -1);
        m_pMarks.reset();
    }
    Post(WM_WORKER_COUNT, -1, REPORT_COMPARE);
}

void CWorker::FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    if (!m_pMarks)
        return;  // only inside the job, where the marks of the walk exist
    const WalkTables tables{m_SourceItems, m_nSourceCount, m_SnapshotItems, m_nSnapshotCount, m_pMarks.get()};
    WalkPairs(
        tables, sourceStart, snapshotStart, sourceParent, snapshotParent, [this] { HoldWhilePaused(); },
        [this](int source) {
            if (m_SourceItems[source].IsFolder())
                AddNewFolder(source);
            else
                ListNewFile(*this, source);
        },
        [this](int source, int snapshot) {
            CAttributes& item = m_SourceItems[source];
            CAttributes& partner = m_SnapshotItems[snapshot];
            if (FileChanged(item, partner)) {
                m_CopyList.Add(source);
                item.m_bChanged = 1;
                partner.m_bChanged = 1;
            }
        });
}

void CWorker::AddNewFolder(int folder)
{
    if (folder < 0 || folder >= m_nSourceCount)
        return;
    struct Frame {
        int next;
        int parent;
    };
    std::vector<Frame> frames{{m_SourceItems[folder].m_nFirstChild, folder}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (!InGroup(m_SourceItems, frame.next, m_nSourceCount, frame.parent)) {
            frames.pop_back();
            continue;
        }
        const int entry = frame.next++;
        HoldWhilePaused();
        if (!m_SourceItems[entry].IsFolder())
            ListNewFile(*this, entry);
        else if (entry != folder)  // a chain of folders can lead back only to where it began
            frames.push_back({m_SourceItems[entry].m_nFirstChild, entry});
    }
}

void CWorker::FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    if (!m_pMarks)
        return;
    const WalkTables tables{m_SnapshotItems, m_nSnapshotCount, m_SourceItems, m_nSourceCount, m_pMarks.get()};
    WalkPairs(
        tables, snapshotStart, sourceStart, snapshotParent, sourceParent, [this] { HoldWhilePaused(); },
        [this](int snapshot) {
            m_SnapshotItems[snapshot].m_bVanished = 1;
            m_DeleteList.Add(snapshot);
        },
        [](int, int) {});
}

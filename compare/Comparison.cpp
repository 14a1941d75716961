#include "compare/Comparison.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "compare/DigestBatch.h"
#include "compare/EntryKind.h"
#include "compare/FileDecision.h"
#include "compare/Moves.h"
#include "compare/PairedWalk.h"
#include "compare/TargetExclusions.h"
#include "compare/UnseenEntries.h"
#include "compare/WalkWarnings.h"
#include "engine/RootPath.h"

// A file that waits for its digest: `position` is its place in the copy
// list when the digest decides, -1 when it is listed as changed anyway.
struct CComparison::PendingFile {
    int source;
    int snapshot;
    int slot;
    int position;
};

namespace {

// Whether 0x04 marks a special entry in the table of this root.
bool SpecialBit(const FolderSummary& summary) { return IsPosixRoot(summary.m_strPath); }

// A file the target has, whose mode alone changed: it travels as its mode.
void MarkModeChange(CAttributes& item, CAttributes& partner)
{
    item.m_bChanged = CHANGED_MODE;
    partner.m_bChanged = 1;
}

}  // namespace

// A new file: listed, with its digest cleared.
void CComparison::ListNewFile(int source, int32_t mark)
{
    CAttributes& item = m_state.m_SourceItems[source];
    item.m_bChanged = mark;
    item.ClearDigest();
    m_state.m_CopyList.Add(source);
}

// A source entry whose snapshot partner is of another kind: listed as a new
// one, marked so that the copy stages it until the old entry is gone.
void CComparison::ListKindChange(int source)
{
    CAttributes& item = m_state.m_SourceItems[source];
    if (item.IsFolder()) {
        item.m_bChanged = CHANGED_KIND;
        AddNewFolder(source);
    } else {
        ListNewFile(source, CHANGED_KIND);
    }
}

// Reads the digests that the walk left waiting and settles those files:
// digests stored, marks set, and the files found unchanged taken out of the
// copy list, which keeps its order.
void CComparison::SettlePending(CDigestBatch& digests, const std::vector<PendingFile>& pending, const DecisionRules& rules)
{
    digests.Compute([this] { m_control.HoldWhilePaused(); }, m_options.m_nDigestThreads);
    for (const PendingFile& file : pending) {
        CAttributes& item = m_state.m_SourceItems[file.source];
        CAttributes& partner = m_state.m_SnapshotItems[file.snapshot];
        if (file.position < 0) {
            digests.Get(file.slot, item.m_Digest);  // absent when unreadable
        } else if (digests.Get(file.slot, item.m_Digest) && !SameDigest(item.m_Digest, partner.m_Digest, rules.digestBytes)) {
            item.m_bChanged = 1;
            partner.m_bChanged = 1;
        } else {
            // Unreadable or equal: unchanged, with the snapshot's digest. The
            // user must hear of an unread one: the target may lack its change.
            if (const int error = digests.ErrorOf(file.slot))
                m_state.m_Warnings.Add(UnreadDigestLine(item.GetPath(), error));
            std::memcpy(item.m_Digest, partner.m_Digest, DIGEST_SIZE);
            if (ModeChanged(item, partner))
                MarkModeChange(item, partner);
            else
                m_state.m_CopyList[file.position] = -1;
        }
    }
    int kept = 0;
    for (const int source : m_state.m_CopyList) {
        if (source >= 0)
            m_state.m_CopyList[kept++] = source;
    }
    m_state.m_CopyList.SetSize(kept);
}

namespace {

// The listed files among `candidates` that times alone set apart.
void CountTimeHints(WorkerState& worker, const std::vector<std::pair<int, int>>& candidates, const DecisionRules& rules)
{
    for (const auto& [source, snapshot] : candidates) {
        const CAttributes& item = worker.m_SourceItems[source];
        if (item.m_bChanged != 1)
            continue;  // found unchanged by its digest
        const std::optional<TimeFix> fix = TimeFixOf(item, worker.m_SnapshotItems[snapshot], rules);
        TimeHints& hints = worker.m_TimeHints;
        if (!fix) {
            continue;
        } else if (!fix->second && !fix->hours) {
            hints.creationOnly += fix->creation ? 1 : 0;
        } else {
            ++hints.lastWrite;
            hints.second = hints.second || fix->second;
            hints.hours = hints.hours || fix->hours;
            hints.creation = hints.creation || fix->creation;
        }
    }
}

}  // namespace

void CComparison::BeginWalk(bool bySnapshot)
{
    m_nSourceCount = m_state.m_SourceItems.GetSize();
    m_nSnapshotCount = m_state.m_SnapshotItems.GetSize();
    m_pMarks = std::make_unique<uint8_t[]>(static_cast<size_t>(bySnapshot ? m_nSnapshotCount : m_nSourceCount));  // zeroed
}

void CComparison::Run()
{
    m_nSourceCount = m_state.m_SourceItems.GetSize();
    m_nSnapshotCount = m_state.m_SnapshotItems.GetSize();
    m_state.m_Warnings.RemoveAll();
    for (const WalkFailure& failure : m_state.m_Source.m_Failures)
        m_state.m_Warnings.Add(WarningLine(failure));
    // Lists left from an earlier comparison would name entries of other tables.
    m_state.m_CopyList.RemoveAll();
    m_state.m_DeleteList.RemoveAll();
    m_state.m_Kept = {};
    m_state.m_TimeHints = {};
    m_state.m_Snapshot.m_nExcluded = 0;
    m_state.m_Moves.clear();
    if (m_nSourceCount > 0) {
        // Against an empty snapshot (a new, empty target) every source file is new.
        BeginWalk(true);
        FindChanges(0, 0, -1, -1);
    }
    if (m_nSourceCount > 0 && m_nSnapshotCount > 0) {
        BeginWalk(false);
        FindVanished(0, 0, -1, -1);
    } else if (m_nSnapshotCount > 0) {
        m_state.m_Warnings.Add(EmptySourceLine(m_state.m_Source.m_strPath));
    }
    m_pMarks.reset();
    if (m_options.m_CompareOptions.m_bMoves && !m_state.m_DeleteList.IsEmpty() && !m_state.m_CopyList.IsEmpty())
        m_state.m_Moves = FindMoves({m_state.m_SourceItems, m_state.m_Source, m_state.m_SnapshotItems, m_state.m_Snapshot, m_state.m_CopyList, m_state.m_DeleteList},
                            [this] { m_control.HoldWhilePaused(); }, m_options.m_nDigestThreads);
    m_control.Post(WM_WORKER_COUNT, -1, REPORT_COMPARE);
}

void CComparison::FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    if (!m_pMarks)
        return;  // only inside the job, where the marks of the walk exist
    const bool sourceSpecialBit = SpecialBit(m_state.m_Source);
    const bool snapshotSpecialBit = SpecialBit(m_state.m_Snapshot);
    const DecisionRules rules = RulesFor(m_options.m_CompareOptions, m_state.m_Source, m_state.m_Snapshot);
    const CTargetExclusions excluded(m_state);
    CDigestBatch digests(m_state.m_Source.m_strPath);
    std::vector<PendingFile> pending;
    std::vector<std::pair<int, int>> timeCandidates;  // pairs that may be listed for their times alone
    const auto listChanged = [this](int source, CAttributes& item, CAttributes& partner) {
        m_state.m_CopyList.Add(source);
        item.m_bChanged = 1;
        partner.m_bChanged = 1;
    };
    const auto decide = [&](int source, CAttributes& item, int snapshot, CAttributes& partner) {
        switch (Decide(item, partner, rules)) {
        case Verdict::Unchanged:
            std::memcpy(item.m_Digest, partner.m_Digest, DIGEST_SIZE);
            if (ModeChanged(item, partner)) {
                m_state.m_CopyList.Add(source);
                MarkModeChange(item, partner);
            }
            break;
        case Verdict::SizeChanged:
            item.ClearDigest();
            listChanged(source, item, partner);
            break;
        case Verdict::Changed:
            timeCandidates.emplace_back(source, snapshot);
            listChanged(source, item, partner);
            break;
        case Verdict::ChangedToHash:
            timeCandidates.emplace_back(source, snapshot);
            pending.push_back({source, snapshot, digests.Add(item.PathView(), item.IsLink()), -1});
            listChanged(source, item, partner);
            break;
        case Verdict::DigestDecides:
            timeCandidates.emplace_back(source, snapshot);
            pending.push_back({source, snapshot, digests.Add(item.PathView(), item.IsLink()), m_state.m_CopyList.GetSize()});
            m_state.m_CopyList.Add(source);  // held in its place until the digest is known
            break;
        }
    };
    const WalkTables tables{m_state.m_SourceItems, m_nSourceCount, m_state.m_SnapshotItems, m_nSnapshotCount, m_pMarks.get()};
    WalkPairs(
        tables, sourceStart, snapshotStart, sourceParent, snapshotParent, [this] { m_control.HoldWhilePaused(); },
        [&](int source, int) {
            switch (KindOf(m_state.m_SourceItems[source], sourceSpecialBit)) {
            case EntryKind::Folder: AddNewFolder(source); break;
            case EntryKind::Special: break;
            default: ListNewFile(source, 1); break;
            }
        },
        [&](int source, int snapshot) {
            CAttributes& item = m_state.m_SourceItems[source];
            CAttributes& partner = m_state.m_SnapshotItems[snapshot];
            switch (PairingOf(KindOf(item, sourceSpecialBit), KindOf(partner, snapshotSpecialBit))) {
            case Pairing::Folders: return true;
            case Pairing::Files: decide(source, item, snapshot, partner); break;
            case Pairing::KindChanged:
                // The target's entry, or one below it, is excluded: it cannot make way.
                if (!excluded.Excludes(snapshot) && !excluded.HoldsExcluded(snapshot))
                    ListKindChange(source);
                break;
            case Pairing::LeftAlone: break;
            }
            return false;
        });
    if (!pending.empty())
        SettlePending(digests, pending, rules);
    CountTimeHints(m_state, timeCandidates, rules);
}

void CComparison::AddNewFolder(int folder)
{
    if (folder < 0 || folder >= m_nSourceCount)
        return;
    const bool specialBit = SpecialBit(m_state.m_Source);
    struct Frame {
        int next;
        int parent;
    };
    std::vector<Frame> frames{{m_state.m_SourceItems[folder].m_nFirstChild, folder}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (!InGroup(m_state.m_SourceItems, frame.next, m_nSourceCount, frame.parent)) {
            frames.pop_back();
            continue;
        }
        const int entry = frame.next++;
        m_control.HoldWhilePaused();
        switch (KindOf(m_state.m_SourceItems[entry], specialBit)) {
        case EntryKind::Folder:
            if (entry != folder)  // a chain of folders can lead back only to where it began
                frames.push_back({m_state.m_SourceItems[entry].m_nFirstChild, entry});
            break;
        case EntryKind::Special: break;
        default: ListNewFile(entry, 1); break;
        }
    }
}

void CComparison::FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    if (!m_pMarks)
        return;
    const bool sourceSpecialBit = SpecialBit(m_state.m_Source);
    const bool snapshotSpecialBit = SpecialBit(m_state.m_Snapshot);
    const CUnseenEntries unseen(m_state.m_Source.m_Failures);
    CTargetExclusions excluded(m_state);
    const std::function<void(int)> vanish = [this](int snapshot) {
        m_state.m_SnapshotItems[snapshot].m_bVanished = 1;
        m_state.m_DeleteList.Add(snapshot);
    };
    // What stays on the target of a vanished entry: an excluded one whole, a
    // folder with an excluded entry below it with that entry.
    const auto vanishOrKeep = [&](int snapshot, int sourceFolder) {
        if (excluded.Excludes(snapshot))
            excluded.Keep(snapshot, sourceFolder);
        else if (m_state.m_SnapshotItems[snapshot].IsFolder() && excluded.HoldsExcluded(snapshot))
            excluded.KeepAround(snapshot, sourceFolder, vanish);
        else
            vanish(snapshot);
    };
    const WalkTables tables{m_state.m_SnapshotItems, m_nSnapshotCount, m_state.m_SourceItems, m_nSourceCount, m_pMarks.get()};
    WalkPairs(
        tables, snapshotStart, sourceStart, snapshotParent, sourceParent, [this] { m_control.HoldWhilePaused(); },
        [&](int snapshot, int sourceFolder) {
            const CAttributes& item = m_state.m_SnapshotItems[snapshot];
            if (KindOf(item, snapshotSpecialBit) != EntryKind::Special && !unseen.Hides(sourceFolder, item.NameView()))
                vanishOrKeep(snapshot, sourceFolder);
        },
        [&](int snapshot, int source) {
            switch (PairingOf(KindOf(m_state.m_SourceItems[source], sourceSpecialBit),
                              KindOf(m_state.m_SnapshotItems[snapshot], snapshotSpecialBit))) {
            case Pairing::Folders: return true;
            case Pairing::KindChanged:
                // The source's entry stands in the next snapshot: the target's is not kept there.
                if (!excluded.Excludes(snapshot) && !excluded.HoldsExcluded(snapshot))
                    vanish(snapshot);
                else
                    ++m_state.m_Snapshot.m_nExcluded;
                break;
            default: break;
            }
            return false;
        });
}

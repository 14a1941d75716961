/*
 * Decides how much of a comparison one transfer carries and rewrites the worker's lists to match.
 * CutToCopyLimit settles the limit and the block size, with FindFillRoom measuring the
 * destination, and passes both to LimitTransfer. There CLimitCut picks the positions of the copy
 * list that fit and marks the source entries left behind; from those marks come the path sets that
 * hold deletions back, while CStaying notes in m_Kept what the target keeps. Positions refer to
 * the copy list as it was, so both lists are replaced only after everything has been derived from
 * them.
 */
#include "transfer/PartialTransfer.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/RootPath.h"
#include "engine/WorkerState.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/FreeSpace.h"
#include "engine/platform/RealPath.h"
#include "transfer/CopyJob.h"
#include "transfer/CopyLeftovers.h"
#include "transfer/NewFolders.h"

namespace {

// Room for the manifest and the scripts: a fixed part and a line or two per listed entry.
constexpr uint64_t kReserveBytes = uint64_t{1} << 20;
constexpr uint64_t kReservePerEntry = 1024;

// Rounds up to whole blocks: 5000 bytes in blocks of 4096 take 8192, and 0 bytes take none.
// blockSize must not be 0.
uint64_t Blocks(uint64_t bytes, uint64_t blockSize) { return (bytes + blockSize - 1) / blockSize * blockSize; }

// A path below its root with '/' between names.
std::u16string Relative(std::u16string_view path, std::u16string_view root)
{
    if (!IsBelowRoot(path, root, RootSeparator(root)))
        return {};
    std::u16string relative(path.substr(root.size() + 1));
    // With one separator for both roots, source and snapshot paths can be compared as plain text.
    for (char16_t& c : relative) {
        if (c == RootSeparator(root))
            c = u'/';
    }
    return relative;
}

// Works with two numberings that must not be mixed: Fitting returns positions in the copy list,
// NotYet turns them into flags by source index. The worker is held by reference, and its copy list
// must stay unchanged between the two calls.
class CLimitCut {
public:
    CLimitCut(WorkerState& worker, uint64_t blockSize) : m_worker(worker), m_items(worker.m_SourceItems), m_nBlock(blockSize)
    {
    }

    // The positions of the copy list that fit, in order; all of them when all fit.
    std::vector<int> Fitting(uint64_t limit)
    {
        std::unordered_set<int> folders;
        uint64_t used = 0;
        // New folders are paid for before any file. If they alone exceed the limit, the first unit
        // already fails and the result is empty.
        for (const int folder : NewSourceFolders(m_worker)) {
            folders.insert(folder);
            used += m_nBlock;
        }
        std::vector<int> taken;
        const int count = m_worker.m_CopyList.GetSize();
        for (int k = 0; k < count;) {
            // A kind change goes with everything listed below it.
            const int top = KindChangeTop(m_worker.m_CopyList[k]);
            // The unit grows only over neighbours in the list with the same top; an entry without
            // a top is a unit of its own.
            int end = k + 1;
            while (top >= 0 && end < count && KindChangeTop(m_worker.m_CopyList[end]) == top)
                ++end;
            std::unordered_set<int> unitFolders;
            uint64_t room = 0;
            for (int j = k; j < end; ++j)
                room += Room(j, folders, unitFolders);
            // With blocks of 4096, one new folder, files of 5000 and 100 bytes in it and a limit
            // of 12288: the folder takes 4096, the first file 8192, which just fits; the second
            // would need 16384 in all, so the loop ends. Later, smaller entries are not tried.
            if (used + room > limit)
                break;
            used += room;
            folders.insert(unitFolders.begin(), unitFolders.end());
            for (int j = k; j < end; ++j)
                taken.push_back(j);
            k = end;
        }
        return taken;
    }

    // Everything the target does not get from this part, by source index.
    std::vector<uint8_t> NotYet(const std::vector<int>& taken)
    {
        std::vector<uint8_t> carried(static_cast<size_t>(m_worker.m_CopyList.GetSize()), 0);
        for (const int k : taken)
            carried[static_cast<size_t>(k)] = 1;
        std::vector<uint8_t> notYet(static_cast<size_t>(m_items.GetSize()), 0);
        for (int k = 0; k < m_worker.m_CopyList.GetSize(); ++k) {
            const int index = m_worker.m_CopyList[k];
            if (carried[static_cast<size_t>(k)] || index < 0 || index >= m_items.GetSize())
                continue;
            notYet[static_cast<size_t>(index)] = 1;
            // The top waits too, even when only an entry below it is listed here; the pass that
            // follows then spreads its mark to its whole content.
            if (const int top = KindChangeTop(index); top >= 0)
                notYet[static_cast<size_t>(top)] = 1;
        }
        // Below a folder that comes later, everything comes later (parents stand first).
        for (int i = 0; i < m_items.GetSize(); ++i) {
            // A parent's flag is final by the time its children are reached, so one forward pass
            // carries it down to any depth.
            const int parent = m_items[i].m_nParent;
            if (parent >= 0 && parent < i && notYet[static_cast<size_t>(parent)])
                notYet[static_cast<size_t>(i)] = 1;
        }
        return notYet;
    }

private:
    // The outermost entry that changes kind on the way to source entry `index` (itself too), or -1.
    int KindChangeTop(int index) const
    {
        // The walk goes from the entry up to the root and overwrites top at each kind change, so
        // the last one written is the outermost.
        int top = -1;
        for (int entry = index; entry >= 0 && entry < m_items.GetSize();) {
            if (m_items[entry].m_bChanged == CHANGED_KIND)
                top = entry;
            const int parent = m_items[entry].m_nParent;
            // Each step must lead to a smaller index, which ends the walk even if the parent links
            // are not in order.
            entry = parent < entry ? parent : -1;
        }
        return top;
    }

    uint64_t Room(int position, const std::unordered_set<int>& counted, std::unordered_set<int>& unitFolders) const
    {
        const CAttributes* item = CopiedEntry(m_worker, position);
        if (!item)
            return 0;
        // The content in whole blocks, plus one block for each folder on the way up that nothing
        // has paid for yet. A 100 byte file in a/b, with neither folder counted and blocks of
        // 4096, takes three blocks, 12288 bytes.
        uint64_t room = Blocks(CarriedBytes(*item), m_nBlock);
        for (int parent = item->m_nParent; parent >= 0 && parent < m_items.GetSize();) {
            // The insert succeeds only the first time, so two files of one unit share the cost of
            // their folder.
            if (!counted.contains(parent) && unitFolders.insert(parent).second)
                room += m_nBlock;
            const int up = m_items[parent].m_nParent;
            parent = up < parent ? up : -1;
        }
        return room;
    }

    WorkerState& m_worker;
    const CItemTable& m_items;
    const uint64_t m_nBlock;
};

// The snapshot entries that stay on the target for now, as tops of the
// kept entries, with everything below them.
class CStaying {
public:
    explicit CStaying(WorkerState& worker) : m_worker(worker), m_snapshot(worker.m_SnapshotItems)
    {
        // Rows are reset only when their number does not match the snapshot; marks already set for
        // this snapshot survive.
        if (m_worker.m_Kept.rows.size() != static_cast<size_t>(m_snapshot.GetSize()))
            m_worker.m_Kept.rows.assign(static_cast<size_t>(m_snapshot.GetSize()), 0);
        const CItemTable& source = m_worker.m_SourceItems;
        for (int i = 0; i < source.GetSize(); ++i) {
            // Indexed by relative path once, so that each Stay finds the source folder of a
            // snapshot entry without a search through the table.
            if (source[i].IsFolder())
                m_sourceFolders.emplace(Relative(source[i].PathView(), m_worker.m_Source.m_strPath.Str()), i);
        }
    }

    void Stay(int snapshot)
    {
        const std::u16string path = Relative(m_snapshot[snapshot].PathView(), m_worker.m_Snapshot.m_strPath.Str());
        // For a/b/f the source folder looked up is a/b; an entry directly below the root has no
        // slash and keeps -1 as its folder.
        const size_t slash = path.rfind(u'/');
        int folder = -1;
        if (slash != std::u16string::npos) {
            const auto found = m_sourceFolders.find(path.substr(0, slash));
            if (found == m_sourceFolders.end())
                return;  // its folder is gone from the source: it stays with that folder
            folder = found->second;
        }
        m_worker.m_Kept.tops.push_back({folder, snapshot});
        std::vector<int> pending{snapshot};
        while (!pending.empty()) {
            const int entry = pending.back();
            pending.pop_back();
            m_worker.m_Kept.rows[static_cast<size_t>(entry)] = 1;
            if (!m_snapshot[entry].IsFolder())
                continue;
            // Children form one run that starts at the first child. They must stand after their
            // folder: the test against entry makes each pushed index larger than the one it came
            // from, so the loop ends.
            for (int child = m_snapshot[entry].m_nFirstChild;
                 child > entry && InGroup(m_snapshot, child, m_snapshot.GetSize(), entry); ++child)
                pending.push_back(child);
        }
    }

private:
    WorkerState& m_worker;
    const CItemTable& m_snapshot;
    std::unordered_map<std::u16string, int> m_sourceFolders;
};

}  // namespace

std::optional<CString> LimitTransfer(WorkerState& worker, uint64_t limit, uint64_t blockSize)
{
    // Clears what an earlier cut may have left, also for the return where everything fits.
    worker.m_CopyPart = {};
    CLimitCut cut(worker, blockSize);
    const std::vector<int> taken = cut.Fitting(limit);
    const int count = worker.m_CopyList.GetSize();
    // An empty copy list ends here as well (0 of 0 taken), so the refusal below can rely on a
    // first entry.
    if (static_cast<int>(taken.size()) == count)
        return std::nullopt;
    if (taken.empty())
        return worker.m_SourceItems[worker.m_CopyList[0]].GetPath() + u" - не помещается в заданный предел (--limit): " + CString::FromUtf8(std::to_string(limit)) +
               u" байт";
    const std::vector<uint8_t> notYet = cut.NotYet(taken);
    CopyPart& part = worker.m_CopyPart;
    part.partial = true;
    for (int k = 0, t = 0; k < count; ++k) {
        if (t < static_cast<int>(taken.size()) && taken[static_cast<size_t>(t)] == k) {
            ++t;
            continue;
        }
        if (const CAttributes* item = CopiedEntry(worker, k)) {
            ++part.laterFiles;
            part.laterBytes += CarriedBytes(*item);
        }
    }
    // The paths that a later part brings something to, and every folder on their way.
    const CItemTable& source = worker.m_SourceItems;
    // For a waiting a/b/c, needed gets a/b/c, a/b and a, while later gets only a/b/c. The first
    // set holds deletions back, the second finds files whose own new version waits.
    std::unordered_set<std::u16string> needed;
    std::unordered_set<std::u16string> later;
    for (int i = 0; i < source.GetSize(); ++i) {
        if (!notYet[static_cast<size_t>(i)])
            continue;
        std::u16string path = Relative(source[i].PathView(), worker.m_Source.m_strPath.Str());
        later.insert(path);
        for (; !path.empty(); path = path.substr(0, path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/')))
            needed.insert(path);
    }
    CStaying staying(worker);
    CIndexList deletions;
    std::unordered_set<std::u16string> heldBack;
    const CItemTable& snapshot = worker.m_SnapshotItems;
    for (const int index : worker.m_DeleteList) {
        const std::u16string path =
            index >= 0 && index < snapshot.GetSize() ? Relative(snapshot[index].PathView(), worker.m_Snapshot.m_strPath.Str())
                                                     : std::u16string();
        // When file a becomes a folder and a/x waits, needed holds a, so the deletion of the old
        // file waits too. An index outside the snapshot, or a path outside its root, has an empty
        // path and stays in the list.
        if (path.empty() || !needed.contains(path)) {
            deletions.Add(index);
            continue;
        }
        ++part.laterDeletions;
        heldBack.insert(path);
        staying.Stay(index);
    }
    // A changed file whose new version comes later: the target keeps the one it has.
    for (int i = 0; i < snapshot.GetSize(); ++i) {
        const std::u16string path = Relative(snapshot[i].PathView(), worker.m_Snapshot.m_strPath.Str());
        // Folders are skipped because Stay would mark everything below them as staying. Held-back
        // paths already went through Stay and would get a second top.
        if (!snapshot[i].IsFolder() && later.contains(path) && !heldBack.contains(path))
            staying.Stay(i);
    }
    // Positions are turned into source indices while m_CopyList is still the full list.
    CIndexList copies;
    for (const int k : taken)
        copies.Add(worker.m_CopyList[k]);
    worker.m_CopyList = std::move(copies);
    worker.m_DeleteList = std::move(deletions);
    worker.m_Kept.notYet = notYet;
    return std::nullopt;
}

std::optional<FillRoom> FindFillRoom(const WorkerState& worker, const CString& destination)
{
    CString existing;
    // The destination may not exist yet, so the space is asked of the part of its path that does.
    RealPathAsFarAsItExists(destination, &existing);
    VolumeSpace space;
    if (!GetVolumeSpace(existing, space) || !space.sizeKnown)
        return std::nullopt;
    const uint64_t freed = IsFolder(destination) ? BytesOfEarlierTransfers(destination, space.blockSize) : 0;
    // Counted over the lists as they stand before the cut, so it covers at least what the part
    // will list. 2000 entries in both lists reserve 1048576 + 2048000 = 3096576 bytes.
    const uint64_t reserve =
        kReserveBytes + kReservePerEntry * static_cast<uint64_t>(worker.m_CopyList.GetSize() + worker.m_DeleteList.GetSize());
    const uint64_t room = space.freeBytes + freed;
    // The comparison comes first because an unsigned subtraction would wrap to a huge limit; too
    // little room gives 0.
    return FillRoom{room > reserve ? room - reserve : 0, space.blockSize};
}

std::optional<CString> CutToCopyLimit(WorkerState& state, const CopyLimit& limit, const CString& destination)
{
    // Asked for a numeric limit too, since the block size comes from the same answer; only the
    // fill limit fails without it.
    const std::optional<FillRoom> room = FindFillRoom(state, destination);
    if (limit.fill && !room)
        return destination + u" - файловая система не сообщает свободного места (--limit=fill): задайте предел числом";
    constexpr uint64_t kCommonBlock = 4096;
    return LimitTransfer(state, limit.fill ? room->bytes : limit.bytes, room ? room->blockSize : kCommonBlock);
}

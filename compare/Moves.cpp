#include "compare/Moves.h"

#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "compare/DigestBatch.h"
#include "compare/EntryKind.h"
#include "compare/FileDecision.h"
#include "engine/CaseFold.h"
#include "engine/EntryTree.h"
#include "engine/RootPath.h"

namespace {

constexpr int ABSENT = -1;
constexpr int BLOCKED = -2;  // an entry of another kind stands on the way

// Whether the other table holds an entry at the path of an entry of one
// table, found name by name from the top (the two roots may spell paths
// differently). Groups of the other table get a name index the first time
// they are searched; only candidates are looked up.
class CPathLookup {
public:
    CPathLookup(const CItemTable& own, const CItemTable& other) : m_own(own), m_other(other) {}

    // True when nothing is at the entry's path in the other table, while
    // every folder on its way there is a folder or absent.
    bool IsAbsent(int index)
    {
        const int parent = PartnerOfParent(index);
        return parent != BLOCKED && (parent == ABSENT || Find(parent == kTop ? -1 : parent, m_own[index].NameView()) < 0);
    }

private:
    static constexpr int kTop = -3;

    // The other table's folder at the path of `index`'s parent, kTop for
    // the top level, ABSENT or BLOCKED.
    int PartnerOfParent(int index)
    {
        // Up to a folder already resolved or the top, then down again.
        std::vector<int> chain;
        int folder = m_own[index].m_nParent;
        while (folder >= 0 && !m_folders.contains(folder)) {
            if (folder >= index)
                return BLOCKED;  // not a table as a walk makes it: no move
            chain.push_back(folder);
            index = folder;
            folder = m_own[folder].m_nParent;
        }
        int partner = folder < 0 ? kTop : m_folders.at(folder);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (partner != ABSENT && partner != BLOCKED) {
                const int found = Find(partner == kTop ? -1 : partner, m_own[*it].NameView());
                partner = found < 0 ? ABSENT : (m_other[found].IsFolder() ? found : BLOCKED);
            }
            m_folders.emplace(*it, partner);
        }
        return partner;
    }

    int Find(int otherFolder, std::u16string_view name)
    {
        auto [group, added] = m_groups.try_emplace(otherFolder);
        if (added) {
            const int count = m_other.GetSize();
            const int start = otherFolder < 0 ? 0 : m_other[otherFolder].m_nFirstChild;
            for (int i = start; InGroup(m_other, i, count, otherFolder); ++i)
                group->second.try_emplace(m_other[i].NameView(), i);  // the first of a name, as pairing takes it
        }
        const auto found = group->second.find(name);
        return found == group->second.end() ? -1 : found->second;
    }

    const CItemTable& m_own;
    const CItemTable& m_other;
    std::unordered_map<int, int> m_folders;
    std::unordered_map<int, std::unordered_map<std::u16string_view, int>> m_groups;
};

// What must agree before any byte is read.
struct SizeTime {
    uint64_t size;
    int64_t modified;
    bool operator==(const SizeTime&) const = default;
};

struct SizeTimeHash {
    size_t operator()(const SizeTime& key) const
    {
        return std::hash<uint64_t>()(key.size) ^ (std::hash<int64_t>()(key.modified) * 0x9e3779b97f4a7c15ULL);
    }
};

// Size, time and the digest bytes that decide.
struct ContentKey {
    SizeTime sizeTime;
    unsigned char digest[DIGEST_SIZE];
    bool operator==(const ContentKey& other) const
    {
        return sizeTime == other.sizeTime && std::memcmp(digest, other.digest, DIGEST_SIZE) == 0;
    }
};

struct ContentKeyHash {
    size_t operator()(const ContentKey& key) const
    {
        size_t seed = SizeTimeHash()(key.sizeTime);
        for (const unsigned char byte : key.digest)
            seed = seed * 31 + byte;
        return seed;
    }
};


class CMoveFinder {
public:
    CMoveFinder(const MoveSearch& search)
        : m_s(search),
          m_bCut(search.sourceSummary.m_bLoaded || search.snapshotSummary.m_bLoaded),
          m_nDigestBytes(search.snapshotSummary.m_bLoaded ? STORED_DIGEST_BYTES : DIGEST_SIZE),
          m_inSource(search.snapshot, search.source),
          m_inSnapshot(search.source, search.snapshot),
          m_digests(search.sourceSummary.m_strPath)
    {
    }

    CMoveList Run(const std::function<void()>& hold, unsigned threads)
    {
        CollectVanished();
        if (m_oldKeys.empty())
            return {};
        CollectCandidates();
        if (m_slotOf.empty())
            return {};
        m_digests.Compute(hold, threads);
        CMoveList moves = FindFolderMoves();
        FindFileMoves(moves);
        TakeOutOfLists(moves);
        return moves;
    }

private:
    bool IsPlainFile(const CAttributes& item, const FolderSummary& summary) const
    {
        return KindOf(item, IsPosixRoot(summary.m_strPath)) == EntryKind::File;
    }
    SizeTime SizeTimeOf(const CAttributes& item) const
    {
        return {m_bCut ? static_cast<uint32_t>(item.m_nSize) : item.m_nSize, item.m_tModified};
    }
    ContentKey KeyOf(const CAttributes& item, const unsigned char* digest) const
    {
        ContentKey key{SizeTimeOf(item), {}};
        std::memcpy(key.digest, digest, static_cast<size_t>(m_nDigestBytes));
        return key;
    }
    // The digest of a candidate source file, when it could be read.
    std::optional<ContentKey> SourceKey(int source) const
    {
        const auto slot = m_slotOf.find(source);
        unsigned char digest[DIGEST_SIZE];
        if (slot == m_slotOf.end() || !m_digests.Get(slot->second, digest))
            return std::nullopt;
        return KeyOf(m_s.source[source], digest);
    }
    bool SameFile(int snapshot, int source) const
    {
        const CAttributes& old = m_s.snapshot[snapshot];
        const std::optional<ContentKey> key = SourceKey(source);
        return old.HasDigest() && IsPlainFile(old, m_s.snapshotSummary) && key && *key == KeyOf(old, old.m_Digest);
    }

    void AddVanishedFile(int snapshot)
    {
        const CAttributes& item = m_s.snapshot[snapshot];
        if (!IsPlainFile(item, m_s.snapshotSummary) || !item.HasDigest())
            return;  // an unknown digest never makes a move
        m_oldFiles.push_back(snapshot);
        m_oldKeys.insert(SizeTimeOf(item));
    }

    void CollectVanished()
    {
        for (const int entry : m_s.deleteList) {
            if (!m_inSource.IsAbsent(entry))
                continue;  // deleted for an entry of another kind under its name
            if (!m_s.snapshot[entry].IsFolder()) {
                AddVanishedFile(entry);
                continue;
            }
            m_vanishedFolders.push_back(entry);
            ForEachBelow(m_s.snapshot, entry, [this](int below) { AddVanishedFile(below); });
        }
    }

    void CollectCandidates()
    {
        for (const int source : m_s.copyList) {
            const CAttributes& item = m_s.source[source];
            if (item.m_bChanged != 1 || !IsPlainFile(item, m_s.sourceSummary) || !m_oldKeys.contains(SizeTimeOf(item)))
                continue;
            if (!m_inSnapshot.IsAbsent(source))
                continue;  // a changed file, or one below an entry that changes kind
            m_slotOf.emplace(source, m_digests.Add(item.PathView(), false));
            m_candidates.emplace(SizeTimeOf(item), source);
        }
    }

    // The new folder that holds `source` where the vanished `folder` held
    // `old`, name for name up the way; -1 when the names part.
    int FolderHolding(int folder, int old, int source) const
    {
        for (; old != folder; old = m_s.snapshot[old].m_nParent, source = m_s.source[source].m_nParent) {
            if (old < 0 || source < 0 || m_s.snapshot[old].NameView() != m_s.source[source].NameView())
                return -1;
        }
        return source >= 0 && m_s.source[source].IsFolder() ? source : -1;
    }

    // Every entry of the two folders' trees has its like in the other:
    // folders by name, files by size, time and digest, nothing besides.
    bool SameTree(int oldFolder, int newFolder) const
    {
        const int oldCount = m_s.snapshot.GetSize();
        const int newCount = m_s.source.GetSize();
        std::vector<std::pair<int, int>> pairs{{oldFolder, newFolder}};
        while (!pairs.empty()) {
            const auto [old, now] = pairs.back();
            pairs.pop_back();
            std::unordered_map<std::u16string_view, int> names;
            for (int i = m_s.source[now].m_nFirstChild; InGroup(m_s.source, i, newCount, now); ++i)
                names.emplace(m_s.source[i].NameView(), i);
            size_t matched = 0;
            for (int i = m_s.snapshot[old].m_nFirstChild; InGroup(m_s.snapshot, i, oldCount, old); ++i) {
                const auto partner = names.find(m_s.snapshot[i].NameView());
                if (partner == names.end())
                    return false;
                const int other = partner->second;
                ++matched;
                if (m_s.snapshot[i].IsFolder() && m_s.source[other].IsFolder()) {
                    if (i != oldFolder)
                        pairs.emplace_back(i, other);
                } else if (!SameFile(i, other)) {
                    return false;
                }
            }
            if (matched != names.size())
                return false;
        }
        return true;
    }

    // The one new folder that the vanished folder's tree reappears as, or -1.
    int FindNewFolder(int folder)
    {
        int first = -1;
        ForEachBelow(m_s.snapshot, folder, [&](int below) {
            if (first < 0 && !m_s.snapshot[below].IsFolder())
                first = below;
        });
        if (first < 0 || !m_s.snapshot[first].HasDigest())
            return -1;
        std::unordered_set<int> tried;
        int found = -1;
        const auto [begin, end] = m_candidates.equal_range(SizeTimeOf(m_s.snapshot[first]));
        for (auto it = begin; it != end; ++it) {
            const int holder = FolderHolding(folder, first, it->second);
            if (holder < 0 || !tried.insert(holder).second || !m_inSnapshot.IsAbsent(holder) || CaseRename(folder, holder) ||
                !SameTree(folder, holder))
                continue;
            if (found >= 0)
                return -1;  // two folders fit: neither is the one
            found = holder;
        }
        return found;
    }

    CMoveList FindFolderMoves()
    {
        CMoveList moves;
        std::unordered_map<int, int> claims;  // new folder -> how many vanished ones it fits
        for (const int folder : m_vanishedFolders) {
            const int holder = FindNewFolder(folder);
            if (holder >= 0) {
                moves.push_back({holder, folder});
                ++claims[holder];
            }
        }
        std::erase_if(moves, [&](const EntryMove& move) { return claims[move.source] > 1; });
        for (const EntryMove& move : moves) {
            ForEachBelow(m_s.snapshot, move.snapshot, [this](int below) { m_movedOld.insert(below); });
            ForEachBelow(m_s.source, move.source, [this](int below) { m_movedNew.insert(below); });
        }
        return moves;
    }

    void FindFileMoves(CMoveList& moves)
    {
        struct Sides {
            int oldCount = 0;
            int old = -1;
            int newCount = 0;
            int source = -1;
        };
        std::unordered_map<ContentKey, Sides, ContentKeyHash> sides;
        for (const int old : m_oldFiles) {
            if (m_movedOld.contains(old))
                continue;
            Sides& side = sides[KeyOf(m_s.snapshot[old], m_s.snapshot[old].m_Digest)];
            ++side.oldCount;
            side.old = old;
        }
        for (const auto& [source, slot] : m_slotOf) {
            const std::optional<ContentKey> key = m_movedNew.contains(source) ? std::nullopt : SourceKey(source);
            const auto side = key ? sides.find(*key) : sides.end();
            if (side != sides.end()) {
                ++side->second.newCount;
                side->second.source = source;
            }
        }
        const size_t folders = moves.size();
        for (const int old : m_oldFiles) {
            const auto side = sides.find(KeyOf(m_s.snapshot[old], m_s.snapshot[old].m_Digest));
            if (!m_movedOld.contains(old) && side != sides.end() && side->second.oldCount == 1 &&
                side->second.newCount == 1 && !CaseRename(old, side->second.source))
                moves.push_back({side->second.source, old});
        }
        for (size_t k = folders; k < moves.size(); ++k) {
            m_movedOld.insert(moves[k].snapshot);
            m_movedNew.insert(moves[k].source);
        }
    }

    void TakeOutOfLists(const CMoveList& moves)
    {
        std::unordered_set<int> movedFolders;
        for (const EntryMove& move : moves) {
            if (m_s.snapshot[move.snapshot].IsFolder())
                movedFolders.insert(move.snapshot);
        }
        for (const int source : m_movedNew) {
            if (const auto slot = m_slotOf.find(source); slot != m_slotOf.end())
                m_digests.Get(slot->second, m_s.source[source].m_Digest);
        }
        int kept = 0;
        for (const int source : m_s.copyList) {
            if (!m_movedNew.contains(source))
                m_s.copyList[kept++] = source;
        }
        m_s.copyList.SetSize(kept);
        kept = 0;
        for (const int old : m_s.deleteList) {
            if (movedFolders.contains(old) || (!m_s.snapshot[old].IsFolder() && m_movedOld.contains(old)))
                m_s.snapshot[old].m_bVanished = 0;
            else
                m_s.deleteList[kept++] = old;
        }
        m_s.deleteList.SetSize(kept);
    }

    // A path that changed its letter case alone: on a target that ignores
    // case the new path is the old one, which the copy's case rename handles.
    bool CaseRename(int snapshot, int source) const
    {
        for (; snapshot >= 0 && source >= 0;
             snapshot = m_s.snapshot[snapshot].m_nParent, source = m_s.source[source].m_nParent) {
            if (FoldCase(m_s.snapshot[snapshot].NameView()) != FoldCase(m_s.source[source].NameView()) ||
                m_s.snapshot[snapshot].m_nParent >= snapshot)
                return false;
        }
        return snapshot < 0 && source < 0;  // paths of one depth, alike but for case: the lookups told them apart
    }

    const MoveSearch& m_s;
    const bool m_bCut;
    const int m_nDigestBytes;
    CPathLookup m_inSource;
    CPathLookup m_inSnapshot;
    CDigestBatch m_digests;
    std::vector<int> m_oldFiles;         // vanished files with a digest, delete list order
    std::vector<int> m_vanishedFolders;  // delete list order
    std::unordered_set<SizeTime, SizeTimeHash> m_oldKeys;
    std::unordered_map<int, int> m_slotOf;  // candidate source file -> digest slot
    std::unordered_multimap<SizeTime, int, SizeTimeHash> m_candidates;
    std::unordered_set<int> m_movedOld;  // snapshot entries that moves take away
    std::unordered_set<int> m_movedNew;  // source files that moves bring
};

}  // namespace

CMoveList FindMoves(const MoveSearch& search, const std::function<void()>& hold, unsigned digestThreads)
{
    return CMoveFinder(search).Run(hold, digestThreads);
}

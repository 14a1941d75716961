/*
 * Builds the manifest of a finished copy from the job's tables and writes it into the destination.
 * WriteCopyManifest drives one CManifestBuilder through a fixed order: arrived entries and new
 * folders first, then the folders above them, the snapshot records they replace, the records of
 * vanished entries and the moves. The early steps collect the paths that later ones look up, so
 * the order matters. Take then hands the finished manifest out, which ends the builder's use.
 * Entries and records whose path doesn't lie below its root are left out.
 */
#include "transfer/ManifestOfCopy.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/ReservedNames.h"
#include "engine/RootPath.h"
#include "engine/Job.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "store/FileDigest.h"
#include "transfer/Manifest.h"
#include "transfer/MovePlan.h"

namespace {

constexpr uint32_t kFolderBit = 0x10;
constexpr uint32_t kLinkBit = 0x400;
constexpr uint32_t kDefaultFolderPermissions = 0755;

ManifestKind KindOfRecord(uint32_t attributes)
{
    // The link bit is tested first, so an item with both bits, 0x410, is a link and not a folder.
    if (attributes & kLinkBit)
        return ManifestKind::Link;
    return (attributes & kFolderBit) ? ManifestKind::Folder : ManifestKind::File;
}

CString Joined(const RelativePath& names)
{
    CString joined;
    for (const std::u16string& name : names) {
        if (!joined.IsEmpty())
            joined += PATH_SEPARATOR;
        joined += std::u16string_view(name);
    }
    return joined;
}

std::optional<CString> JoinedNames(std::u16string_view path, std::u16string_view root, char16_t separator)
{
    const auto names = NamesBelowRoot(path, root, separator);
    // An empty list of names would join to an empty path, so it counts as no path at all, and
    // callers have only one failure to test.
    if (!names || names->empty())
        return std::nullopt;
    return Joined(*names);
}

class CManifestBuilder {
public:
    // The builder keeps only a reference to destinationOf, so the function object must live as
    // long as the builder.
    CManifestBuilder(const JobResults& job, const std::function<CString(int)>& destinationOf)
        : m_job(job), m_destinationOf(destinationOf)
    {
    }

    void AddArrived(const ArrivedEntry& arrived)
    {
        const CAttributes& item = m_job.state.m_SourceItems[arrived.index];
        ManifestEntry entry = arrived.facts;
        // Settled before Locate, which overwrites the transfer path with the place the entry would
        // have. Only a link or a mode change with an empty transfer path counts as not held.
        const bool held =
            !entry.transferPath.IsEmpty() || (entry.kind != ManifestKind::Link && entry.kind != ManifestKind::Mode);
        if (!Locate(arrived.index, entry))
            return;
        if (!held) {
            // Its folders still lie where the medium would have held it.
            m_carriedWay.emplace(entry.path, ParentOf(entry.transferPath));
            // Emptied only after its parent was noted above; the reader takes an entry of these
            // kinds without a transfer path as one that the manifest alone carries.
            entry.transferPath.Empty();
        }
        if (!entry.hasDigest && item.HasDigest()) {
            entry.hasDigest = true;
            std::copy(std::begin(item.m_Digest), std::end(item.m_Digest), entry.digest);
        }
        Replaces(entry.path);
        m_manifest.entries.push_back(std::move(entry));
    }

    // A folder the transfer makes: a new one (empty ones too), or one that
    // takes the place of an entry of another kind.
    void AddFolder(int index)
    {
        ManifestEntry entry;
        if (!Locate(index, entry))
            return;
        DescribeFolder(m_job.state.m_SourceItems[index].GetPath(), entry);
        Replaces(entry.path);
        m_manifest.entries.push_back(std::move(entry));
    }

    // Every folder on the way of an entry, with the source folder's mode and
    // time: the apply gives each folder its mode from here, whether it makes
    // the folder or finds it.
    void AddFoldersOnTheWay()
    {
        std::set<CString> listed;
        for (const ManifestEntry& entry : m_manifest.entries) {
            if (entry.kind == ManifestKind::Folder)
                listed.insert(entry.path);
        }
        // Collected apart, since adding to the entries during the loop over them could disturb
        // that loop.
        std::vector<ManifestEntry> folders;
        for (const ManifestEntry& entry : m_manifest.entries) {
            CString path = ParentOf(entry.path);
            CString transferPath = WayOf(entry);
            // Climbs the path and the transfer path in step: for a/b/c.txt held at x/b/c.txt it
            // lists a/b with x/b, then a with x. It stops at the first folder already listed,
            // because the folders above that one were listed by an earlier climb or come with the
            // climb of its own entry.
            for (; !path.IsEmpty() && listed.insert(path).second;
                 path = ParentOf(path), transferPath = ParentOf(transferPath))
                folders.push_back(SourceFolder(path, transferPath));
        }
        for (const ManifestEntry& folder : folders)
            m_manifest.entries.push_back(folder);
    }

    // The records of the snapshot entries at the paths of the incoming ones,
    // found in one pass over the snapshot.
    void AddReplaced()
    {
        const CItemTable& items = m_job.state.m_SnapshotItems;
        for (int k = 0; k < items.GetSize() && !m_replaced.empty(); ++k) {
            if (m_replaced.contains(items[k].PathView()))
                AddRecord(k);
        }
    }

    // A vanished entry and, for a folder, everything the snapshot saw in it.
    void AddVanished(int index)
    {
        std::vector<int> pending{index};
        const CItemTable& items = m_job.state.m_SnapshotItems;
        while (!pending.empty()) {
            const int entry = pending.back();
            pending.pop_back();
            AddRecord(entry);
            // The children are walked even when AddRecord passed the folder over, so an item
            // inside it is judged by its own number.
            if (!items[entry].IsFolder())
                continue;
            // Children lie in a row from m_nFirstChild on. A child must have a higher number than
            // its folder, so the walk only goes forward and can't circle.
            for (int child = items[entry].m_nFirstChild; child > entry && InGroup(items, child, items.GetSize(), entry);
                 ++child)
                pending.push_back(child);
        }
    }

    // The target's entries that move: the file's values are the source's, of
    // the version the comparison read, whose digest it took.
    void AddMoves(const std::vector<PlannedMove>& moves)
    {
        for (const PlannedMove& planned : moves) {
            const CAttributes& item = m_job.state.m_SourceItems[planned.source];
            ManifestMove move;
            move.kind = planned.folder ? ManifestKind::Folder : ManifestKind::File;
            move.from = Joined(planned.from);
            move.path = Joined(planned.to);
            move.modifiedSeconds = item.m_tModified;
            EntryMetadata metadata;
            const bool described = ReadEntryMetadata(item.GetPath(), metadata);
            move.permissions = described ? metadata.permissions : kDefaultFolderPermissions;
            // The nanoseconds belong to the seconds in the table. If the time on disk now differs,
            // the two would make up a time that never existed, so the fraction stays at its
            // default.
            if (described && metadata.modifiedSeconds == item.m_tModified)
                move.modifiedNanoseconds = metadata.modifiedNanoseconds;
            // The reader demands a digest for a moved file and none for a moved folder.
            if (!planned.folder) {
                move.size = item.m_nSize;
                move.hasDigest = true;
                std::copy(std::begin(item.m_Digest), std::end(item.m_Digest), move.digest);
            }
            m_manifest.moves.push_back(std::move(move));
        }
    }

    // What moves away is no vanished entry.
    void LeaveOut(std::vector<bool> movedAway) { m_movedAway = std::move(movedAway); }

    // Must be the last call, since it moves the manifest out of the builder.
    Manifest Take(bool complete)
    {
        m_manifest.complete = complete;
        m_manifest.partial = m_job.state.m_CopyPart.partial;
        // An updated snapshot holds the source's folder, not the target's:
        // the transfer then names no folder, and apply checks the target by
        // its entries alone.
        const CString& root = m_job.state.m_Snapshot.m_strPath;
        m_manifest.root = root == m_job.state.m_Source.m_strPath ? CString() : root;
        FingerprintSnapshot(m_job.state.m_strSnapshotFile);
        return std::move(m_manifest);
    }

private:
    void FingerprintSnapshot(const CString& file)
    {
        m_manifest.hasSnapshotFile = FingerprintSnapshotFile(file, m_manifest.snapshotSize, m_manifest.snapshotDigest);
    }

    // The transfer folder that holds the entry, or would hold it.
    CString WayOf(const ManifestEntry& entry) const
    {
        if (!entry.transferPath.IsEmpty())
            return ParentOf(entry.transferPath);
        const auto carried = m_carriedWay.find(entry.path);
        return carried == m_carriedWay.end() ? CString() : carried->second;
    }

    static CString ParentOf(const CString& path)
    {
        const int slash = path.ReverseFind(PATH_SEPARATOR);
        // A path with one name has no parent below the root; the empty string ends the climb in
        // AddFoldersOnTheWay.
        return slash < 0 ? CString() : path.Left(slash);
    }

    ManifestEntry SourceFolder(const CString& path, const CString& transferPath) const
    {
        ManifestEntry folder;
        folder.path = path;
        folder.transferPath = transferPath;
        DescribeFolder(m_job.state.m_Source.m_strPath + PATH_SEPARATOR + path, folder);
        return folder;
    }

    static void DescribeFolder(const CString& sourcePath, ManifestEntry& entry)
    {
        entry.kind = ManifestKind::Folder;
        EntryMetadata metadata;
        const bool described = ReadEntryMetadata(sourcePath, metadata);
        // An unreadable source folder is still listed, with the default permissions and time zero.
        entry.permissions = described ? metadata.permissions : kDefaultFolderPermissions;
        entry.modifiedSeconds = described ? metadata.modifiedSeconds : 0;
        entry.modifiedNanoseconds = described ? metadata.modifiedNanoseconds : 0;
    }

    // Fills both paths or neither: false leaves the entry as it was, and the caller drops it.
    bool Locate(int index, ManifestEntry& entry) const
    {
        const auto path = JoinedNames(m_job.state.m_SourceItems[index].PathView(), m_job.state.m_Source.m_strPath, u'/');
        const auto transferPath = JoinedNames(m_destinationOf(index).Str(), m_job.path, u'/');
        if (!path || !transferPath)
            return false;
        entry.path = *path;
        entry.transferPath = *transferPath;
        return true;
    }

    // The snapshot's spelling of the path of an incoming entry.
    void Replaces(const CString& path)
    {
        const CString& root = m_job.state.m_Snapshot.m_strPath;
        const char16_t separator = RootSeparator(root);
        std::u16string full = root.Str() + separator + path.Str();
        // Only the part behind the root and its separator is changed. With the root C:\data, a
        // backslash as its separator and the path a/b, the set gets C:\data\a\b, the form in which
        // AddReplaced compares.
        std::replace(full.begin() + root.GetLength() + 1, full.end(), PATH_SEPARATOR, separator);
        m_replaced.insert(std::move(full));
    }

    void AddRecord(int index)
    {
        // Until LeaveOut is called the vector is empty and nothing is passed over, so AddReplaced
        // records a replaced entry even if it also moves away.
        if (static_cast<size_t>(index) < m_movedAway.size() && m_movedAway[static_cast<size_t>(index)])
            return;
        // An entry can be both replaced and vanished, or be reached through its folder and by
        // itself; the set lets one record through, because the reader refuses a path listed twice.
        if (!m_recorded.insert(index).second)
            return;
        const CAttributes& item = m_job.state.m_SnapshotItems[index];
        auto path = JoinedNames(item.PathView(), m_job.state.m_Snapshot.m_strPath, RootSeparator(m_job.state.m_Snapshot.m_strPath));
        if (!path)
            return;
        ManifestRecord record;
        record.kind = KindOfRecord(item.m_dwAttributes);
        record.path = std::move(*path);
        record.size = static_cast<uint32_t>(item.m_nSize);
        record.modifiedSeconds = item.m_tModified;
        record.attributes = item.m_dwAttributes;
        std::copy(item.m_Digest, item.m_Digest + RECORD_DIGEST_SIZE, record.digest);
        // A digest of zero bytes only is taken as none.
        record.hasDigest = std::any_of(record.digest, record.digest + RECORD_DIGEST_SIZE, [](unsigned char b) { return b; });
        m_manifest.records.push_back(std::move(record));
    }

    const JobResults m_job;
    const std::function<CString(int)>& m_destinationOf;
    std::map<CString, CString> m_carriedWay;  // links the manifest alone carries: their transfer folder
    std::set<std::u16string, std::less<>> m_replaced;
    std::set<int> m_recorded;
    std::vector<bool> m_movedAway;  // by snapshot entry
    Manifest m_manifest;
};

}  // namespace

bool FingerprintSnapshotFile(const CString& file, uint64_t& size, unsigned char* digest)
{
    CFile snapshot;
    if (file.IsEmpty() || !snapshot.Open(file, CFile::modeRead))
        return false;
    size = snapshot.GetLength();
    // Closed first, because GetFileDigest takes the file by name and not this open handle. If the
    // digest fails, size has already been set.
    snapshot.Close();
    return GetFileDigest(file, digest);
}

bool WriteCopyManifest(const JobResults& job, const std::vector<ArrivedEntry>& arrived,
                       const std::vector<int>& newFolders, const std::function<CString(int)>& destinationOf,
                       bool complete, const char16_t* name, const std::vector<ArchivePart>& archive)
{
    CManifestBuilder builder(job, destinationOf);
    for (const ArrivedEntry& entry : arrived)
        builder.AddArrived(entry);
    for (const int folder : newFolders)
        builder.AddFolder(folder);
    // Runs after both loops, since it climbs from the entries they added. The folders it adds
    // aren't noted as replacing anything.
    builder.AddFoldersOnTheWay();
    builder.AddReplaced();
    builder.LeaveOut(MovedAwayEntries(job.state));
    for (const int index : job.state.m_DeleteList) {
        // Numbers outside the snapshot table are passed over, since AddVanished indexes the table
        // directly.
        if (index >= 0 && index < job.state.m_SnapshotItems.GetSize())
            builder.AddVanished(index);
    }
    builder.AddMoves(PlanMoves(job.state));
    Manifest manifest = builder.Take(complete);
    manifest.archive = archive;
    return WriteManifestFile(job.path + PATH_SEPARATOR + name, manifest);
}

#include "transfer/CopyJob.h"

// Resuming a copy: a transfer folder that holds an earlier copy of the same
// cycle that did not end complete (stopped, failed, killed) keeps each file
// its journal names that the medium holds whole and whose source is still
// the version carried; the copy brings only the rest.

#include <algorithm>

#include "engine/platform/CFile.h"
#include "store/FileDigest.h"
#include "store/Md5.h"
#include "transfer/TransferChecks.h"

namespace {

// A journal records a flush of the medium at most this often.
constexpr uint32_t kJournalSyncMs = 5000;

}  // namespace

JournalHeader CCopyJob::CycleHeader() const
{
    JournalHeader header;
    header.source = m_job.state.m_Source.m_strPath;
    header.root = m_job.state.m_Snapshot.m_strPath;
    header.hasSnapshotFile =
        FingerprintSnapshotFile(m_job.state.m_strSnapshotFile, header.snapshotSize, header.snapshotDigest);
    return header;
}

void CCopyJob::FindKeptFiles()
{
    m_kept.clear();
    if (m_job.options.m_bOneFile)
        return;  // the archive is written whole or not at all
    const JournalRecords records = ReadCopyJournal(m_job.path, CycleHeader());
    CRootedFolder source;
    CRootedFolder transfer;
    source.KeepFoldersOpen();
    transfer.KeepFoldersOpen();
    if (records.empty() || !source.Open(m_job.state.m_Source.m_strPath) || !transfer.Open(m_job.path))
        return;
    for (int k = 0; k < m_job.state.m_CopyList.GetSize() && !m_job.control.StopRequested(); ++k) {
        const CAttributes* item = CopiedEntry(m_job.state, k);
        if (!item || item->IsLink() || item->m_bChanged == CHANGED_MODE)
            continue;  // only file content is worth keeping
        const int index = m_job.state.m_CopyList[k];
        const auto record = records.find(PathBelowRoot(index).ToFileName());
        if (record != records.end() && StillWhole(index, record->second, source, transfer))
            m_kept.emplace(index, record->second.entry);
    }
}

bool CCopyJob::StillWhole(int index, const JournalRecord& record, const CRootedFolder& source,
                          const CRootedFolder& transfer)
{
    const ManifestEntry& entry = record.entry;
    if (entry.transferPath != BelowTransfer(DestinationOf(index)) ||
        entry.parts != PartCount(entry.size, m_traits.largestFile))
        return false;  // the medium would hold it elsewhere now
    CFile input;
    FileVersion version;
    const CString relative = PathBelowRoot(index);
    if (!input.Open(source, relative, m_job.state.m_SourceItems[index].GetPath(), CFile::modeRead | CFile::modeNoFollow) ||
        !input.Describe(version))
        return false;
    if (version.size != entry.size || version.modifiedSeconds != entry.modifiedSeconds ||
        version.modifiedNanoseconds != entry.modifiedNanoseconds || version.permissions != entry.permissions)
        return false;
    // A file written of late may have changed without its times showing it: its content decides.
    if (RecentlyChangedVersion(version) && !SourceReadsAs(input, entry))
        return false;
    return MediumHoldsWhole(entry, record.synced, transfer);
}

bool CCopyJob::SourceReadsAs(CFile& input, const ManifestEntry& entry)
{
    unsigned char digest[DIGEST_SIZE];
    return entry.hasDigest && GetOpenFileDigest(input, digest, m_pBuffers.get(), {}) == 0 &&
           std::equal(digest, digest + DIGEST_SIZE, entry.digest);
}

// Its size, and where the record has a digest, the MD5 of what the medium
// holds; without one, only a record written after the file was flushed.
bool CCopyJob::MediumHoldsWhole(const ManifestEntry& entry, bool synced, const CRootedFolder& transfer)
{
    if (!entry.hasDigest && !synced)
        return false;
    uint64_t size = 0;
    CMd5 md5;
    for (const CString& held : HeldPaths(entry)) {
        CFile part;
        const CString path = m_job.path + PATH_SEPARATOR + held;
        if (!part.Open(transfer, held, path, CFile::modeRead | CFile::modeNoFollow))
            return false;
        size += part.GetLength();
        if (!entry.hasDigest)
            continue;
        try {
            for (size_t got; (got = part.Read(m_pBuffers.get(), COPY_BLOCK)) > 0;)
                md5.Update(m_pBuffers.get(), got);
        } catch (const CFileException&) {
            return false;
        }
        if (m_job.control.StopRequested())
            return false;
    }
    if (size != entry.size)
        return false;
    if (!entry.hasDigest)
        return true;
    unsigned char digest[DIGEST_SIZE];
    md5.Final(digest);
    return std::equal(digest, digest + DIGEST_SIZE, entry.digest);
}

std::set<CString> CCopyJob::KeptPaths() const
{
    std::set<CString> paths;
    for (const auto& [index, entry] : m_kept) {
        for (const CString& held : HeldPaths(entry))
            paths.insert(held);
    }
    return paths;
}

void CCopyJob::StartJournal()
{
    if (!m_journal.Start(m_job.path, CycleHeader()))
        return;  // the copy goes on; only a resume of it would have needed the journal
    for (const auto& [index, entry] : m_kept)
        m_journal.Add(entry);
    // Kept files proven by their digest may have been read from memory.
    if (!m_kept.empty() && m_pHold->Flush())
        m_journal.MarkSynced();
    m_syncClock.Renew();
}

void CCopyJob::SyncJournalWhenDue()
{
    if (m_journal.IsOpen() && m_syncClock.Due(kJournalSyncMs) && m_pHold->Flush())
        m_journal.MarkSynced();
}

void CCopyJob::JournalArrived(int index, const ManifestEntry& facts, const unsigned char* digest)
{
    ManifestEntry entry = facts;
    entry.path = PathBelowRoot(index);
    entry.transferPath = BelowTransfer(DestinationOf(index));
    entry.hasDigest = digest != nullptr;
    if (digest)
        std::copy(digest, digest + DIGEST_SIZE, entry.digest);
    m_journal.Add(entry);
}

bool CCopyJob::TakeKept(int index)
{
    const auto kept = m_kept.find(index);
    if (kept == m_kept.end())
        return false;
    const ManifestEntry& entry = kept->second;
    CAttributes& item = m_job.state.m_SourceItems[index];
    // The table describes the version carried, as for a file copied now.
    item.m_nSize = entry.size;
    item.m_tModified = entry.modifiedSeconds;
    if (entry.hasDigest && (m_bDigests || item.HasDigest()))
        std::copy(entry.digest, entry.digest + DIGEST_SIZE, item.m_Digest);
    // Its folders stand; they get their sources' permissions at the end.
    std::vector<int> way;
    for (int parent = ParentOf(index); parent >= 0 && !m_folderReady[parent]; parent = ParentOf(parent)) {
        m_folderReady[parent] = m_folderTried[parent] = true;
        way.push_back(parent);
    }
    m_createdFolders.insert(m_createdFolders.end(), way.rbegin(), way.rend());
    ManifestEntry facts = entry;
    facts.path.Empty();
    facts.transferPath.Empty();
    AddArrived(index, std::move(facts));
    ++m_job.state.m_nCopied;
    ++m_job.state.m_nKept;
    return true;
}

#pragma once
// OP_COPY, the copy job: each listed file of the source table is copied to
// the destination (the job's path) under its path below the root, block by
// block, and hashed from the same blocks when its entry has no digest yet.
// Every problem becomes one line in m_Errors and the job goes on with the
// next file.
//
// Reads: the path, m_CopyList and m_DeleteList, both tables and summaries,
//   m_strSnapshotFile, m_bChecksums, m_bDeleteScript, m_bOneFile,
//   m_bCompress, m_bReplaceTransfer.
// Writes: the transfer folder (the entries, the deletion scripts of
//   transfer/DeletionScript.h with m_bDeleteScript, the manifest); m_Errors,
//   m_nCopied, m_bCopyRefused, m_bTransferComplete, m_TransferNames,
//   m_EmptyFolders, m_nApplyOnly, m_ArchiveParts (each emptied first); the
//   digests, sizes and times of the copied entries in m_SourceItems.
// Reports: WM_WORKER_COUNT 0, then paced WM_WORKER_PROGRESS (thousandths of
//   the current file) and WM_WORKER_COUNT (thousandths of all bytes),
//   WM_WORKER_FILE with the current file; at the end WM_WORKER_COUNT -1 and
//   WM_WORKER_PROGRESS -1; all REPORT_COPY.
// Control: holds while paused; a stop ends it between blocks, the file in
//   progress does not arrive and the scripts hold back their deletions.
// `job` must remain live while it runs.
//
// The job reads only below the source root and writes only below the
// destination: each folder on either side is opened by itself, relative to
// its parent, and a link is never followed, whatever is swapped meanwhile.
// An entry that is no longer of the kind listed is an error, never read.
// A file is carried as one version that existed: when it changes while it
// is read (its description on its descriptor differs after the read, or,
// changed of late, a second read gives another digest) it is read again, a
// few times at most, and then it is an error.
// The table's record and the manifest's entry of a file that arrived hold
// the size, times and digest of the version carried.
//
// Without a digest a block moves inside the system (no pass through this
// process); with one, the hasher works on a block on its own thread while
// the next block is read and written, so each file is still read once.
//
// A destination entry either arrives whole or not at all: it is written
// under a temporary name in its folder and moved over its final name only
// after its last block, with the source's permission bits and last-write
// time. When a stop, a read error or a write error interrupts it, the
// temporary file is removed and nothing is counted, so a transfer can never
// carry a truncated file onto the target. A link is made anew with the same
// target text; whatever stands at a destination name is replaced, never
// followed. An entry that changed kind, and everything below it, goes under
// the staging name of that entry, which the scripts move into place.
//
// Before anything is written the job runs the checks of TransferChecks.h and
// holds the destination locked to its end; it ends with one flush of the
// destination's file system, so that what it reports is on the medium.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/Job.h"
#include "engine/Pacing.h"
#include "engine/platform/CFile.h"
#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"
#include "transfer/CopyJournal.h"
#include "transfer/ManifestOfCopy.h"
#include "transfer/MediumTraits.h"
#include "transfer/TransferNames.h"

class CAttributes;
class CBlockHasher;
class CDestinationHold;
class CMd5;
class CTransferArchive;
class CWriteBackQueue;

inline constexpr size_t COPY_BLOCK = 0x20000;  // 128 KiB

// Whether a file of this version may still be being written: its copy is checked against a second read.
bool RecentlyChangedVersion(const FileVersion& version);
// The text for a folder-creation result code other than 0.
CString FolderCreationText(int code);

// The source entry at position `position` of the copy list, or null when the
// stored index names no entry of the source table (a list left from another
// table) or the entry is never copied (a FIFO, socket or device).
const CAttributes* CopiedEntry(const WorkerState& state, int position);
// The bytes the copy writes for a listed entry: none for a mode change.
uint64_t CarriedBytes(const CAttributes& item);

class CCopyJob {
public:
    explicit CCopyJob(const JobContext& job);
    ~CCopyJob();

    // Runs the whole job, final reports included; returns m_nCopied.
    int Run();

private:
    // How the block loop ended for one file (or one part: PartFull when
    // the part took its last block and more may follow; Changed: the
    // source changed while it was read).
    enum class BlockEnd { Whole, PartFull, Stopped, ReadFailed, WriteFailed, Changed };
    // One listed entry: full paths for the texts, and the source's path below its root.
    struct Place {
        CString source;
        CString sourceRelative;
        CString destination;
        int slash = 0;  // of `destination`
    };

    // The destination's root, opened once; false with an error line when it cannot be.
    bool OpenTransfer();
    // Runs the listed entries; true when every one arrived.
    bool CopyAll();
    void PrepareTotals();
    // Each returns true when the entry arrived.
    bool CopyListed(int position);
    bool CopyFile(int index, const Place& place);
    // One read of the source file into its copy, kept when the source
    // stayed the same version throughout.
    BlockEnd CarryVersion(int index, const Place& place);
    // Writes the file's bytes to `destination`, or in parts beside it when
    // the medium takes no file that large; `parts` gets their number (0: whole).
    BlockEnd WriteFileOrParts(CFile& input, const Place& place, FileVersion& version, CAttributes& item, CMd5* digest,
                              uint64_t& parts);
    BlockEnd WriteOne(CFile& input, const CString& destination, int slash, FileVersion& version,
                      const CAttributes& item, CMd5* digest);
    // The one-file transfer: the archive's members in place of the entries.
    bool OpenArchive();
    BlockEnd WriteMember(CFile& input, const Place& place, const FileVersion& version, const CAttributes& item,
                         CMd5* digest);
    // Folder members for source folders `folders` (outermost first).
    bool AddFolderMembers(const std::vector<int>& folders);
    bool AddLinkMember(const Place& place, const CString& target, const EntryStatus& status);
    // Ends the archive; on failure nothing of it stays and nothing arrived.
    bool FinishArchive();
    // Whether the copy hashes this version of the file.
    bool NeedsDigest(const CAttributes& item, const FileVersion& version) const;
    // Notes an entry that arrived, with the source's values of it.
    void AddArrived(int index, ManifestEntry facts);
    // Notes a file that stands whole under its final name in the journal,
    // with the digest of the version carried (null: none known).
    void JournalArrived(int index, const ManifestEntry& facts, const unsigned char* digest);

    // Resuming an earlier, unfinished copy of the same cycle (CopyJobResume.cpp).
    // Before anything is removed: the files that copy left whole whose
    // sources are still the versions it carried.
    void FindKeptFiles();
    // Whether the medium holds the record's file whole and the source is still its version.
    bool StillWhole(int index, const JournalRecord& record, const CRootedFolder& source,
                    const CRootedFolder& transfer);
    // Whether the open source file's content has the record's digest (none: no).
    bool SourceReadsAs(CFile& input, const ManifestEntry& entry);
    bool MediumHoldsWhole(const ManifestEntry& entry, bool synced, const CRootedFolder& transfer);
    // What the medium holds of the kept files, below the transfer's root.
    std::set<CString> KeptPaths() const;
    JournalHeader CycleHeader() const;
    // The journal afresh, the kept files first.
    void StartJournal();
    // A kept file takes the place of its copy; false when `index` is not kept.
    bool TakeKept(int index);
    void SyncJournalWhenDue();
    // Makes the new folders of the source in the transfer, empty ones too.
    void MakeNewFolders();
    // What the scripts and the outcome need to know of the transfer's names
    // and of what only apply restores.
    void NoteForScripts();
    void WritePlan();
    // Source entry `index`'s path below the source root.
    CString PathBelowRoot(int index) const;
    bool CarryMode(int index, const Place& place, const EntryStatus& status);
    bool CopyLink(int index, const Place& place, const EntryStatus& status);
    // Where source entry `index` goes.
    CString DestinationOf(int index) const;
    // A destination path below the destination's root.
    CString BelowTransfer(const CString& destination) const;
    // The folder of entry `index` in the source table, -1 at the root.
    int ParentOf(int index) const;
    bool MakeFolderOf(int index, const Place& place);
    void ApplyFolderPermissions();
    BlockEnd CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest, int& error);
    // One block, inside the system while it takes it; a failure ends the file.
    std::optional<BlockEnd> MoveBlock(CFile& source, CFile& target, unsigned char* buffer, bool& inKernel,
                                      size_t& got, int& error);
    // Closes the written copy with the version's times and permissions; at
    // the end of the file, unless the source changed since `version` (or,
    // changed of late, a second read does not give the digest of the first).
    BlockEnd FinishCopy(CFile& source, CFile& target, BlockEnd end, const FileVersion& version, const CMd5* digest,
                        int& error);
    // Whether the source read from its start again gives `digest`; none when it cannot be read.
    std::optional<bool> ReadsTheSame(CFile& source, CMd5 digest, int& error);
    // Names why the copy did not arrive and removes its temporary entry.
    void DropTemporary(BlockEnd end, int error, const CString& source, const CString& destination,
                       const CString& temporary);
    // Moves the finished temporary entry over the destination; removes it when that fails.
    bool PutInPlace(const CString& temporary, const CString& destination);
    CBlockHasher& Hasher();
    void StartFileReports(const CString& source);
    // A file read again counts from its start again.
    void RestartFileProgress();
    // Names the file in progress once the name pacing allows it.
    void PostPendingName();
    void AddProgress(const CAttributes& item, uint64_t bytes);
    void AddError(CString line);

    const JobContext m_job;
    CDestinationHold* m_pHold = nullptr;  // while Run holds the destination
    bool m_bDigests = false;
    std::unique_ptr<unsigned char[]> m_pBuffers;
    std::unique_ptr<CBlockHasher> m_pHasher;
    std::unique_ptr<CWriteBackQueue> m_pWriteBack;
    uint64_t m_nTotal = 0;
    uint64_t m_nDone = 0;
    uint64_t m_nFileDone = 0;
    CReportClock m_progressClock;
    CReportClock m_nameClock;
    // A file whose name came too soon after the last one: named with its first progress report that is due.
    CString m_pendingName;
    CProgressValue m_fileValue;
    CProgressValue m_totalValue;
    // Source folders whose destination folders this job made, parents first.
    std::vector<int> m_createdFolders;
    // The listed entries that arrived, for the manifest.
    std::vector<ArrivedEntry> m_arrived;
    CCopyJournal m_journal;
    CReportClock m_syncClock;
    // By source index: the files an earlier copy left that stay, with its record of each.
    std::unordered_map<int, ManifestEntry> m_kept;
    // What the destination holds, and the names of what it cannot hold as it is.
    MediumTraits m_traits;
    CTransferNames m_names;
    // The source folders the target lacks, parents first.
    std::vector<int> m_newFolders;
    // The one-file transfer's archive (null: the entries go as they are), and its parts once whole.
    std::unique_ptr<CTransferArchive> m_pArchive;
    std::vector<ArchivePart> m_archiveParts;
    uint64_t m_nArchiveLimit = 0;  // the medium's largest file, for the archive's parts
    // Blocks of one part of a file too large for the medium; 0: no parts.
    uint64_t m_nPartBlocks = 0;
    uint64_t m_nBlockLimit = 0;  // of the file in progress
    // By source index: the folder's destination folder is known to stand in place.
    std::vector<bool> m_folderReady;
    // By source index: the copy has tried to make the folder's destination folder.
    std::vector<bool> m_folderTried;
    // Both sides are reached only from their roots, folder by folder, with
    // the folders on the way kept open from one entry to the next.
    CRootedFolder m_sourceTree;
    CRootedFolder m_transferTree;
};

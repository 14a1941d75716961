#pragma once
// The copy job behind CWorker::Copy: each listed file of the source table is
// copied to the destination under its path below the root, block by block,
// and hashed from the same blocks when its entry has no digest yet. Every
// problem becomes one line in m_Errors and the job goes on with the next file.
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
#include <vector>

#include "engine/Pacing.h"
#include "engine/platform/CString.h"
#include "transfer/ManifestOfCopy.h"
#include "transfer/MediumTraits.h"
#include "transfer/TransferNames.h"

class CAttributes;
class CBlockHasher;
class CFile;
class CMd5;
class CWorker;
class CWriteBackQueue;
struct EntryMetadata;

inline constexpr size_t COPY_BLOCK = 0x20000;  // 128 KiB

// The text for a folder-creation result code other than 0.
CString FolderCreationText(int code);

// The source entry at position `position` of the copy list, or null when the
// stored index names no entry of the source table (a list left from another
// table) or the entry is never copied (a FIFO, socket or device).
const CAttributes* CopiedEntry(const CWorker& worker, int position);
// The bytes the copy writes for a listed entry: none for a mode change.
uint64_t CarriedBytes(const CAttributes& item);

class CCopyJob {
public:
    explicit CCopyJob(CWorker& worker);
    ~CCopyJob();

    // Runs the whole job, final reports included; returns m_nCopied.
    int Run();

private:
    // How the block loop ended for one file (or one part: PartFull when
    // the part took its last block and more may follow).
    enum class BlockEnd { Whole, PartFull, Stopped, ReadFailed, WriteFailed };

    // Runs the listed entries; true when every one arrived.
    bool CopyAll();
    void PrepareTotals();
    // Each returns true when the entry arrived.
    bool CopyListed(int position);
    bool CopyFile(int index, const CString& source, const CString& destination, int slash,
                  const EntryMetadata& metadata);
    // Writes the file's bytes to `destination`, or in parts beside it when
    // the medium takes no file that large; `parts` gets their number (0: whole).
    bool WriteFileOrParts(CFile& input, const CString& destination, int slash, const EntryMetadata& metadata,
                          CAttributes& item, CMd5* digest, uint64_t& parts);
    bool WriteOne(CFile& input, const CString& destination, int slash, const EntryMetadata& metadata,
                  CAttributes& item, CMd5* digest, bool& more);
    // Notes an entry that arrived, with the source's values of it.
    void AddArrived(int index, ManifestEntry facts, const CString& source);
    // Makes the new folders of the source in the transfer, empty ones too.
    void MakeNewFolders();
    bool CarryMode(int index, const CString& source, const EntryMetadata& metadata);
    bool CopyLink(int index, const CString& source, const CString& destination, int slash,
                  const EntryMetadata& metadata);
    // Where source entry `index` goes.
    CString DestinationOf(int index) const;
    // The folder of entry `index` in the source table, -1 at the root.
    int ParentOf(int index) const;
    bool MakeFolderOf(int index, const CString& destination, int slash);
    void ApplyFolderPermissions();
    // Writes the open temporary file and removes it again unless it arrived whole.
    bool WriteDestination(CFile& source, CFile& target, const CString& destination, const CAttributes& item,
                          CMd5* digest, bool& more);
    BlockEnd CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest, int& error);
    // One block, inside the system while it takes it; a failure ends the file.
    std::optional<BlockEnd> MoveBlock(CFile& source, CFile& target, unsigned char* buffer, bool& inKernel,
                                      size_t& got, int& error);
    // Gives the finished temporary entry the source's metadata and moves it
    // over the destination; removes it when that fails.
    bool PutInPlace(const CString& temporary, const CString& destination, const EntryMetadata& metadata);
    CBlockHasher& Hasher();
    void StartFileReports(const CString& source);
    // Names the file in progress once the name pacing allows it.
    void PostPendingName();
    void AddProgress(const CAttributes& item, uint64_t bytes);
    void AddError(CString line);

    CWorker& m_worker;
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
    // What the destination holds, and the names of what it cannot hold as it is.
    MediumTraits m_traits;
    CTransferNames m_names;
    // The source folders the target lacks, parents first.
    std::vector<int> m_newFolders;
    // Blocks of one part of a file too large for the medium; 0: no parts.
    uint64_t m_nPartBlocks = 0;
    uint64_t m_nBlockLimit = 0;  // of the file in progress
    // By source index: the folder's destination folder is known to stand in place.
    std::vector<bool> m_folderReady;
    // By source index: the copy has tried to make the folder's destination folder.
    std::vector<bool> m_folderTried;
};

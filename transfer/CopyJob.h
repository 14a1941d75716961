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
// A destination file either arrives whole or not at all: when a stop, a read
// error or a write error interrupts it, it is removed again and not counted,
// so a transfer can never carry a truncated file onto the target.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Pacing.h"
#include "engine/platform/CString.h"

class CAttributes;
class CBlockHasher;
class CFile;
class CMd5;
class CWorker;

inline constexpr size_t COPY_BLOCK = 0x20000;  // 128 KiB

// The text for a folder-creation result code other than 0.
CString FolderCreationText(int code);

class CCopyJob {
public:
    explicit CCopyJob(CWorker& worker);
    ~CCopyJob();

    // Runs the whole job, final reports included; returns m_nCopied.
    int Run();

private:
    // How the block loop ended for one file.
    enum class BlockEnd { Whole, Stopped, ReadFailed, WriteFailed };

    // Adds the line of a refused destination and returns false.
    bool CheckDestination();
    void PrepareTotals();
    // False for a stored index outside the source table.
    bool IsListed(int position) const;
    // False when a stop ends the file loop.
    bool CopyListed(int position);
    void CopyFile(CAttributes& item, const CString& source, const CString& destination);
    bool MakeFolderOf(const CString& destination, int slash);
    // Writes the open destination and removes it again unless it arrived whole.
    bool WriteDestination(CFile& source, CFile& target, const CAttributes& item, CMd5* digest);
    BlockEnd CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest, int& error);
    // One block, inside the system while it takes it; a failure ends the file.
    std::optional<BlockEnd> MoveBlock(CFile& source, CFile& target, unsigned char* buffer, bool& inKernel,
                                      size_t& got, int& error);
    CBlockHasher& Hasher();
    void StartFileReports(const CString& source);
    void PostProgress(const CAttributes& item);
    void AddError(CString line);

    CWorker& m_worker;
    bool m_bDigests = false;
    std::unique_ptr<unsigned char[]> m_pBuffers;
    std::unique_ptr<CBlockHasher> m_pHasher;
    uint64_t m_nTotal = 0;
    uint64_t m_nDone = 0;
    uint64_t m_nFileDone = 0;
    CReportClock m_progressClock;
    CReportClock m_nameClock;
    CProgressValue m_fileValue;
    CProgressValue m_totalValue;
};

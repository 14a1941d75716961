#pragma once
// The copy job behind CWorker::Copy: each listed file of the source table is
// copied to the destination under its path below the root, block by block
// through one buffer, and hashed from the same blocks when its entry has no
// digest yet. Every problem becomes one line in m_Errors and the job goes on
// with the next file.
//
// A destination file either arrives whole or not at all: when a stop, a read
// error or a write error interrupts it, it is removed again and not counted,
// so a transfer can never carry a truncated file onto the target.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Pacing.h"
#include "engine/platform/CString.h"

class CAttributes;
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
    // False when a stop ends the file loop.
    bool CopyListed(int position);
    void CopyFile(CAttributes& item, const CString& source, const CString& destination);
    bool MakeFolderOf(const CString& destination, int slash);
    // Writes the open destination and removes it again unless it arrived whole.
    bool WriteDestination(CFile& source, CFile& target, const CAttributes& item, CMd5* digest);
    BlockEnd CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest, int& error);
    void StartFileReports(const CString& source);
    void PostProgress(const CAttributes& item);
    void AddError(CString line);

    CWorker& m_worker;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    uint64_t m_nTotal = 0;
    uint64_t m_nDone = 0;
    uint64_t m_nFileDone = 0;
    CReportClock m_progressClock;
    CReportClock m_nameClock;
    CProgressValue m_fileValue;
    CProgressValue m_totalValue;
};

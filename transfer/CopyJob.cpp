#include "transfer/CopyJob.h"

#include <optional>

#include "engine/Worker.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/BlockHasher.h"
#include "transfer/RootPath.h"

CString FolderCreationText(int code)
{
    switch (code) {
    case ERROR_PATH_NOT_FOUND:
        return u"The system cannot find the path pointed to by pszPath. The path may contain an invalid entry.";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return u"The directory exists.";
    case ERROR_BAD_PATHNAME:
        return u"The pszPath parameter was set to a relative path.";
    case ERROR_FILENAME_EXCED_RANGE:
        return u"The path pointed to by pszPath is too long.";
    case ERROR_CANCELLED:
        return u"The user canceled the operation.";
    default:
        return u"Ошибка при создании директории";
    }
}

CCopyJob::CCopyJob(CWorker& worker) : m_worker(worker) {}

CCopyJob::~CCopyJob() = default;

int CCopyJob::Run()
{
    m_worker.m_Errors.RemoveAll();
    if (!CheckDestination()) {
        m_worker.m_nCopied = 0;
        m_worker.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
        return 0;
    }
    m_worker.m_nCopied = 0;
    m_progressClock.Renew();
    m_nameClock.Renew();
    // Taken once: the buffers are sized for it.
    m_bDigests = m_worker.m_bChecksums;
    // A second block lets the hasher work on one while the next is copied.
    m_pBuffers = std::make_unique<unsigned char[]>(m_bDigests ? 2 * COPY_BLOCK : COPY_BLOCK);
    PrepareTotals();
    m_worker.Post(WM_WORKER_COUNT, 0, REPORT_COPY);

    const int count = m_worker.m_CopyList.GetSize();
    for (int k = 0; k < count; ++k) {
        if (!CopyListed(k))
            break;
    }
    m_pHasher.reset();
    m_pBuffers.reset();
    if (m_worker.m_bDeleteScript)
        m_worker.WriteDeleteScript();
    m_worker.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
    m_worker.Post(WM_WORKER_PROGRESS, -1, REPORT_COPY);
    return m_worker.m_nCopied;
}

bool CCopyJob::CheckDestination()
{
    if (m_worker.m_strPath.IsEmpty()) {
        AddError(u"Не указан путь назначения");
        return false;
    }
    if (m_worker.m_strPath == m_worker.m_Source.m_strPath) {
        AddError(u"Совпадают пути источника и назначения.");
        return false;
    }
    return true;
}

void CCopyJob::PrepareTotals()
{
    m_nTotal = 0;
    m_nDone = 0;
    m_totalValue.Reset();
    for (int k = 0; k < m_worker.m_CopyList.GetSize(); ++k) {
        if (IsListed(k))
            m_nTotal += m_worker.m_SourceItems[m_worker.m_CopyList[k]].m_nSize;
    }
}

bool CCopyJob::IsListed(int position) const
{
    const int index = m_worker.m_CopyList[position];
    return index >= 0 && index < m_worker.m_SourceItems.GetSize();
}

bool CCopyJob::CopyListed(int position)
{
    if (!IsListed(position))
        return true;  // a list left from another table names nothing here
    const CString source = m_worker.GetCopyPath(position);
    const CString destination = ExchangeRoot(source, m_worker.m_Source.m_strPath, m_worker.m_strPath);
    if (m_worker.StopRequested())
        return false;
    CopyFile(m_worker.m_SourceItems[m_worker.m_CopyList[position]], source, destination);
    return !m_worker.StopRequested();
}

void CCopyJob::CopyFile(CAttributes& item, const CString& source, const CString& destination)
{
    const int slash = destination.ReverseFind(PATH_SEPARATOR);
    if (slash <= 0) {
        AddError(destination + u" - неправильный путь к файлу");
        return;
    }
    // The source is held first: a destination that is the same file then
    // cannot be opened, so it is never emptied.
    CFile input;
    if (!input.Open(source, CFile::modeRead)) {
        AddError(source + u" " + FormatSystemError());
        return;
    }
    std::optional<CMd5> digest;
    if (m_bDigests && !item.HasDigest())
        digest.emplace();
    StartFileReports(source);
    if (!MakeFolderOf(destination, slash))
        return;
    CFile output;
    if (!output.Open(destination, CFile::modeCreate | CFile::modeWrite)) {
        AddError(destination + u" - " + FormatSystemError());
        return;
    }
    if (!WriteDestination(input, output, item, digest ? &*digest : nullptr))
        return;
    ++m_worker.m_nCopied;
    if (digest)
        digest->Final(item.m_Digest);
}

void CCopyJob::StartFileReports(const CString& source)
{
    m_worker.Post(WM_WORKER_PROGRESS, 0, REPORT_COPY);
    m_fileValue.Reset();
    m_nFileDone = 0;
    if (m_nameClock.Due(PACE_RECORDS_MS) && source.GetLength() <= REPORT_PATH_MAX)
        m_worker.PostFile(source);
}

bool CCopyJob::MakeFolderOf(const CString& destination, int slash)
{
    const CString folder = destination.Left(slash);
    if (PathFileExists(folder))
        return true;
    const int code = CreateDirectoryWithParents(folder);
    if (code == ERROR_SUCCESS)
        return true;
    AddError(folder + u" - " + FolderCreationText(code));
    return false;
}

bool CCopyJob::WriteDestination(CFile& source, CFile& target, const CAttributes& item, CMd5* digest)
{
    int error = 0;
    BlockEnd end = CopyBlocks(source, target, item, digest, error);
    if (end == BlockEnd::Whole) {
        try {
            target.Close();
            return true;
        } catch (const CFileException& failure) {
            end = BlockEnd::WriteFailed;
            error = failure.m_nError;
        }
    }
    target.Abort();
    const CString& destination = target.GetFilePath();
    if (end == BlockEnd::ReadFailed)
        AddError(source.GetFilePath() + u" - " + FormatSystemError(error));
    else if (end == BlockEnd::WriteFailed)
        AddError(destination + u" - " + FormatSystemError(error));
    if (!RemoveFile(destination))
        AddError(destination + u" - " + FormatSystemError());
    return false;
}

CCopyJob::BlockEnd CCopyJob::CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest,
                                        int& error)
{
    // Every block handed to the hasher is hashed before the digest is used or dropped.
    struct HashedOnExit {
        CBlockHasher* hasher;
        ~HashedOnExit()
        {
            if (hasher)
                hasher->Wait();
        }
    } const hashed{digest ? &Hasher() : nullptr};
    // Without a digest the bytes need not pass through this process.
    bool inKernel = digest == nullptr;
    int current = 0;
    for (;;) {
        unsigned char* const buffer = m_pBuffers.get() + current * COPY_BLOCK;
        size_t got = 0;
        if (const auto failed = MoveBlock(source, target, buffer, inKernel, got, error))
            return *failed;
        if (digest) {
            hashed.hasher->Add(*digest, buffer, got);
            current ^= 1;
        }
        const bool atEnd = got < COPY_BLOCK;
        // A stop seen after the last block leaves a whole file; the file
        // loop sees the stop right after it.
        if (m_worker.StopRequested() && !atEnd)
            return BlockEnd::Stopped;
        m_nFileDone += got;
        m_nDone += got;
        PostProgress(item);
        if (atEnd)
            return BlockEnd::Whole;
    }
}

std::optional<CCopyJob::BlockEnd> CCopyJob::MoveBlock(CFile& source, CFile& target, unsigned char* buffer,
                                                      bool& inKernel, size_t& got, int& error)
{
    if (inKernel) {
        bool refused = false;
        got = target.TransferFrom(source, COPY_BLOCK, refused);
        if (!refused)
            return std::nullopt;
        inKernel = false;
    }
    size_t read = 0;
    try {
        read = source.Read(buffer, COPY_BLOCK - got);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::ReadFailed;
    }
    try {
        target.Write(buffer, read);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::WriteFailed;
    }
    got += read;
    return std::nullopt;
}

CBlockHasher& CCopyJob::Hasher()
{
    if (!m_pHasher)
        m_pHasher = std::make_unique<CBlockHasher>();
    return *m_pHasher;
}

void CCopyJob::PostProgress(const CAttributes& item)
{
    if (!m_progressClock.Due(PACE_RECORDS_MS))
        return;
    if (const auto value = m_fileValue.Next(static_cast<double>(m_nFileDone), item.m_nSize))
        m_worker.Post(WM_WORKER_PROGRESS, *value, REPORT_COPY);
    if (const auto value = m_totalValue.Next(static_cast<double>(m_nDone), static_cast<double>(m_nTotal)))
        m_worker.Post(WM_WORKER_COUNT, *value, REPORT_COPY);
}

void CCopyJob::AddError(CString line) { m_worker.m_Errors.Add(std::move(line)); }

int CWorker::Copy() { return CCopyJob(*this).Run(); }

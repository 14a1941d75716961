#include "transfer/CopyJob.h"

#include <optional>

#include "engine/Worker.h"
#include "engine/platform/BirthTime.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/BlockHasher.h"
#include "transfer/CopyLeftovers.h"
#include "transfer/ManifestOfCopy.h"
#include "transfer/NewFolders.h"
#include "transfer/RootPath.h"
#include "transfer/ReservedNames.h"
#include "transfer/TransferChecks.h"
#include "transfer/WriteBackQueue.h"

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

namespace {

constexpr uint32_t kSpecialBits = 0x04;
constexpr uint32_t kFolderOrLinkBits = 0x10 | 0x400;

// The temporary name of `destination` in its folder. A name near the longest
// one allowed has no room for the prefix; its beginning then serves (one
// entry at a time is on its way, so the name need not be unique).
CString TemporaryPathOf(const CString& destination, int slash)
{
    CString name = destination.Mid(slash + 1);
    CString temporary = TemporaryName(name);
    constexpr int kBytesPerUnit = 3;  // at most, in UTF-8
    while (temporary.GetLength() * kBytesPerUnit > static_cast<int>(ENTRY_NAME_MAX) &&
           temporary.ToFileName().size() > ENTRY_NAME_MAX && name.GetLength() > 1) {
        name = name.Left(name.GetLength() - 1);
        temporary = TemporaryName(name);
    }
    return destination.Left(slash + 1) + temporary;
}

}  // namespace

const CAttributes* CopiedEntry(const CWorker& worker, int position)
{
    const int index = worker.m_CopyList[position];
    if (index < 0 || index >= worker.m_SourceItems.GetSize())
        return nullptr;
    const CAttributes& item = worker.m_SourceItems[index];
    const bool special = (item.m_dwAttributes & kSpecialBits) != 0 && (item.m_dwAttributes & kFolderOrLinkBits) == 0;
    return special ? nullptr : &item;
}

uint64_t CarriedBytes(const CAttributes& item) { return item.m_bChanged == CHANGED_MODE ? 0 : item.m_nSize; }

CCopyJob::CCopyJob(CWorker& worker) : m_worker(worker) {}

CCopyJob::~CCopyJob() = default;

int CCopyJob::Run()
{
    m_worker.m_Errors.RemoveAll();
    m_worker.m_nCopied = 0;
    m_worker.m_bCopyRefused = false;
    m_worker.m_bTransferComplete = false;
    CDestinationHold hold;
    if (const auto refusal = hold.Acquire(m_worker, m_worker.m_strPath)) {
        AddError(*refusal);
        m_worker.m_bCopyRefused = true;
        m_worker.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
        return 0;
    }
    RemoveTemporaryLeftovers(m_worker.m_strPath, m_worker.m_Errors);
    RemovePreviousTransfer(m_worker.m_strPath, m_worker.m_Errors);
    m_traits = ProbeMedium(m_worker.m_strPath);
    m_names.Assign(m_worker.m_SourceItems, m_traits);
    m_newFolders = NewSourceFolders(m_worker);
    if (m_traits.largestFile != 0)
        m_nPartBlocks = std::max<uint64_t>(PartSize(m_traits.largestFile) / COPY_BLOCK, 1);
    m_progressClock.Renew();
    m_nameClock.Renew();
    // Taken once: the buffers are sized for it.
    m_bDigests = m_worker.m_bChecksums;
    // A second block lets the hasher work on one while the next is copied.
    m_pBuffers = std::make_unique<unsigned char[]>(m_bDigests ? 2 * COPY_BLOCK : COPY_BLOCK);
    m_pWriteBack = std::make_unique<CWriteBackQueue>();
    m_folderReady.assign(static_cast<size_t>(m_worker.m_SourceItems.GetSize()), false);
    m_folderTried.assign(m_folderReady.size(), false);
    PrepareTotals();
    m_worker.Post(WM_WORKER_COUNT, 0, REPORT_COPY);

    const bool complete = CopyAll();
    MakeNewFolders();
    ApplyFolderPermissions();
    m_pWriteBack.reset();
    m_pHasher.reset();
    m_pBuffers.reset();
    // Set before the scripts: an incomplete transfer holds back their deletions.
    m_worker.m_bTransferComplete = complete;
    if (m_worker.m_bDeleteScript)
        m_worker.WriteDeleteScript();
    // A copy with error lines is marked incomplete: the apply on the target then removes nothing.
    if (!WriteCopyManifest(m_worker, m_arrived, m_newFolders, [this](int index) { return DestinationOf(index); },
                           complete && m_worker.m_Errors.IsEmpty()))
        AddError(m_worker.m_strPath + PATH_SEPARATOR + MANIFEST_NAME + u" - " + FormatSystemError());
    if (!hold.Flush())
        AddError(m_worker.m_strPath + u" - " + FormatSystemError());
    hold.Release();
    m_worker.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
    m_worker.Post(WM_WORKER_PROGRESS, -1, REPORT_COPY);
    return m_worker.m_nCopied;
}

bool CCopyJob::CopyAll()
{
    const int count = m_worker.m_CopyList.GetSize();
    bool arrived = true;
    int k = 0;
    while (k < count && !m_worker.StopRequested()) {
        arrived = CopyListed(k) && arrived;
        ++k;
        if (m_worker.StopRequested())
            break;
    }
    return arrived && k == count;
}

void CCopyJob::PrepareTotals()
{
    m_nTotal = 0;
    m_nDone = 0;
    m_totalValue.Reset();
    for (int k = 0; k < m_worker.m_CopyList.GetSize(); ++k) {
        if (const CAttributes* item = CopiedEntry(m_worker, k))
            m_nTotal += CarriedBytes(*item);
    }
}

bool CCopyJob::CopyListed(int position)
{
    if (!CopiedEntry(m_worker, position))
        return true;  // nothing here to carry
    const int index = m_worker.m_CopyList[position];
    const CString source = m_worker.GetCopyPath(position);
    const CString destination = DestinationOf(index);
    const int slash = destination.ReverseFind(PATH_SEPARATOR);
    if (slash <= 0) {
        AddError(destination + u" - неправильный путь к файлу");
        return false;
    }
    // What the source holds now decides: a file that became a link since
    // the walk is carried as the link it is, never through it.
    EntryMetadata metadata;
    if (!ReadEntryMetadata(source, metadata)) {
        AddError(source + u" " + FormatSystemError());
        return false;
    }
    if (m_worker.m_SourceItems[index].m_bChanged == CHANGED_MODE)
        return CarryMode(index, source, metadata);
    if (metadata.kind == EntryKind::Link)
        return CopyLink(index, source, destination, slash, metadata);
    return CopyFile(index, source, destination, slash, metadata);
}

// The target has the content: the manifest carries the mode alone.
bool CCopyJob::CarryMode(int index, const CString& source, const EntryMetadata& metadata)
{
    if (metadata.kind != EntryKind::File) {
        AddError(source + u" - изменился после сравнения: это уже не файл");
        return false;
    }
    ++m_worker.m_nCopied;
    ManifestEntry facts;
    facts.kind = ManifestKind::Mode;
    facts.size = m_worker.m_SourceItems[index].m_nSize;
    facts.modifiedSeconds = metadata.modifiedSeconds;
    facts.modifiedNanoseconds = metadata.modifiedNanoseconds;
    facts.permissions = metadata.permissions;
    AddArrived(index, std::move(facts), source);
    return true;
}

bool CCopyJob::CopyFile(int index, const CString& source, const CString& destination, int slash,
                        const EntryMetadata& metadata)
{
    CAttributes& item = m_worker.m_SourceItems[index];
    CFile input;
    // Never through a link that took the file's place since it was described.
    if (!input.Open(source, CFile::modeRead | CFile::modeNoFollow)) {
        AddError(source + u" " + FormatSystemError());
        return false;
    }
    std::optional<CMd5> digest;
    if (m_bDigests && !item.HasDigest())
        digest.emplace();
    StartFileReports(source);
    if (!MakeFolderOf(index, destination, slash))
        return false;
    uint64_t parts = 0;
    if (!WriteFileOrParts(input, destination, slash, metadata, item, digest ? &*digest : nullptr, parts))
        return false;
    ++m_worker.m_nCopied;
    if (digest)
        digest->Final(item.m_Digest);
    ManifestEntry facts;
    facts.kind = ManifestKind::File;
    facts.size = m_nFileDone;
    facts.modifiedSeconds = metadata.modifiedSeconds;
    facts.modifiedNanoseconds = metadata.modifiedNanoseconds;
    facts.permissions = metadata.permissions;
    facts.parts = parts;
    AddArrived(index, std::move(facts), source);
    return true;
}

bool CCopyJob::WriteFileOrParts(CFile& input, const CString& destination, int slash, const EntryMetadata& metadata,
                                CAttributes& item, CMd5* digest, uint64_t& parts)
{
    bool more = false;
    m_nBlockLimit = 0;
    if (PartCount(item.m_nSize, m_traits.largestFile) == 0)
        return WriteOne(input, destination, slash, metadata, item, digest, more);
    m_nBlockLimit = m_nPartBlocks;
    // Too large for the medium: parts of whole blocks, which apply joins.
    do {
        ++parts;
        if (!WriteOne(input, PartPath(destination, parts), slash, metadata, item, digest, more)) {
            for (uint64_t part = 1; part < parts; ++part)
                RemoveFile(PartPath(destination, part));
            return false;
        }
    } while (more);
    return true;
}

bool CCopyJob::WriteOne(CFile& input, const CString& destination, int slash, const EntryMetadata& metadata,
                        CAttributes& item, CMd5* digest, bool& more)
{
    const CString temporary = TemporaryPathOf(destination, slash);
    CFile output;
    if (!output.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow)) {
        AddError(destination + u" - " + FormatSystemError());
        return false;
    }
    if (!WriteDestination(input, output, destination, item, digest, more) ||
        !PutInPlace(temporary, destination, metadata))
        return false;
    m_pWriteBack->Add(destination);
    return true;
}

void CCopyJob::AddArrived(int index, ManifestEntry facts, const CString& source)
{
    // Where the system keeps none, the creation time stays unknown.
    ReadBirthTime(source, facts.createdSeconds, facts.createdNanoseconds);
    m_arrived.push_back({index, std::move(facts)});
}

bool CCopyJob::CopyLink(int index, const CString& source, const CString& destination, int slash,
                        const EntryMetadata& metadata)
{
    CAttributes& item = m_worker.m_SourceItems[index];
    CString target;
    if (!ReadLinkTarget(source, target)) {
        AddError(source + u" " + FormatSystemError());
        return false;
    }
    StartFileReports(source);
    // A medium without links carries the link in the manifest alone.
    if (m_traits.holdsLinks) {
        if (!MakeFolderOf(index, destination, slash))
            return false;
        const CString temporary = TemporaryPathOf(destination, slash);
        if (!CreateSymbolicLink(target, temporary)) {
            AddError(destination + u" - " + FormatSystemError());
            return false;
        }
        if (!PutInPlace(temporary, destination, metadata))
            return false;
    }
    ++m_worker.m_nCopied;
    const std::string text = target.ToFileName();
    AddProgress(item, text.size());
    if (m_bDigests && !item.HasDigest()) {
        CMd5 md5;
        md5.Update(text.data(), text.size());
        md5.Final(item.m_Digest);
    }
    ManifestEntry facts;
    facts.kind = ManifestKind::Link;
    facts.size = text.size();
    facts.modifiedSeconds = metadata.modifiedSeconds;
    facts.modifiedNanoseconds = metadata.modifiedNanoseconds;
    facts.linkTarget = target;
    if (m_traits.holdsLinks)
        facts.transferPath = destination;  // held on the medium too
    AddArrived(index, std::move(facts), source);
    return true;
}

// Each name on the way is the medium's: a transfer name where it cannot
// hold the entry's own, the staging name of an entry that changes kind.
CString CCopyJob::DestinationOf(int index) const
{
    const CItemTable& items = m_worker.m_SourceItems;
    if (!IsBelowRoot(items[index].PathView(), m_worker.m_Source.m_strPath.Str()))
        return items[index].GetPath();  // a table of another root: refused by the caller
    std::vector<CString> names;
    for (int entry = index; entry >= 0; entry = ParentOf(entry)) {
        if (const CString* name = m_names.NameOf(entry))
            names.push_back(*name);
        else if (items[entry].m_bChanged == CHANGED_KIND)
            names.push_back(StagingName(items[entry].NameView()));
        else
            names.push_back(items[entry].GetName());
    }
    CString path = m_worker.m_strPath;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += PATH_SEPARATOR;
        path += *name;
    }
    return path;
}

void CCopyJob::StartFileReports(const CString& source)
{
    m_worker.Post(WM_WORKER_PROGRESS, 0, REPORT_COPY);
    m_fileValue.Reset();
    m_nFileDone = 0;
    m_pendingName = source.GetLength() <= REPORT_PATH_MAX ? source : CString();
    PostPendingName();
}

void CCopyJob::PostPendingName()
{
    if (m_pendingName.IsEmpty() || !m_nameClock.Due(PACE_RECORDS_MS))
        return;
    m_worker.PostFile(m_pendingName);
    m_pendingName = CString();
}

int CCopyJob::ParentOf(int index) const
{
    const int parent = m_worker.m_SourceItems[index].m_nParent;
    return parent < index ? parent : -1;  // a parent always stands before its entries
}

bool CCopyJob::MakeFolderOf(int index, const CString& destination, int slash)
{
    // The folders on the way that this job has not yet seen in place, innermost first.
    std::vector<int> unseen;
    for (int parent = ParentOf(index); parent >= 0 && !m_folderReady[parent]; parent = ParentOf(parent)) {
        unseen.push_back(parent);
        m_folderTried[parent] = true;
    }
    // A link on the way (an earlier copy carried a link where the source now
    // has a folder) is replaced, never followed out of the destination.
    std::vector<int> missing;  // parents first
    for (auto parent = unseen.rbegin(); parent != unseen.rend(); ++parent) {
        const CString folder = DestinationOf(*parent);
        EntryMetadata metadata;
        if (!ReadEntryMetadata(folder, metadata)) {
            missing.push_back(*parent);
        } else if (metadata.kind == EntryKind::Link) {
            if (!RemoveFile(folder)) {
                AddError(folder + u" - " + FormatSystemError());
                return false;
            }
            missing.push_back(*parent);
        }
    }
    const CString folder = destination.Left(slash);
    if (!PathFileExists(folder)) {
        const int code = CreateDirectoryWithParents(folder);
        if (code != ERROR_SUCCESS) {
            AddError(folder + u" - " + FolderCreationText(code));
            return false;
        }
        // To be given their sources' permissions at the end.
        m_createdFolders.insert(m_createdFolders.end(), missing.begin(), missing.end());
    }
    for (const int parent : unseen)
        m_folderReady[parent] = true;
    return true;
}

// After the files: what is left to make are the folders that hold no
// file that travels, empty ones above all, which travel as well.
void CCopyJob::MakeNewFolders()
{
    for (const int k : m_newFolders) {
        if (m_worker.StopRequested())
            return;
        if (m_folderReady[k] || m_folderTried[k])
            continue;  // in place, or its failure named already
        const CString folder = DestinationOf(k);
        m_folderReady[k] = true;
        if (PathFileExists(folder))
            continue;
        const int code = CreateDirectoryWithParents(folder);
        if (code != ERROR_SUCCESS)
            AddError(folder + u" - " + FolderCreationText(code));
        else
            m_createdFolders.push_back(k);
    }
}

// At the end, children before parents: a folder without write permission
// must not refuse the files that go into it.
void CCopyJob::ApplyFolderPermissions()
{
    if (!m_traits.holdsModes) {
        m_createdFolders.clear();  // the manifest carries them
        return;
    }
    for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder) {
        EntryMetadata metadata;
        if (!ReadEntryMetadata(m_worker.m_SourceItems[*folder].GetPath(), metadata) ||
            metadata.kind != EntryKind::Folder)
            continue;  // gone or changed since: the folder keeps what it was given
        const CString destination = DestinationOf(*folder);
        if (!SetPermissions(destination, metadata))
            AddError(destination + u" - " + FormatSystemError());
    }
    m_createdFolders.clear();
}

bool CCopyJob::PutInPlace(const CString& temporary, const CString& destination, const EntryMetadata& metadata)
{
    const bool permissions =
        metadata.kind == EntryKind::Link || !m_traits.holdsModes || SetPermissions(temporary, metadata);
    if (permissions && SetModifiedTime(temporary, metadata) && ReplaceEntry(temporary, destination))
        return true;
    AddError(destination + u" - " + FormatSystemError());
    if (!RemoveFile(temporary))
        AddError(temporary + u" - " + FormatSystemError());
    return false;
}

bool CCopyJob::WriteDestination(CFile& source, CFile& target, const CString& destination, const CAttributes& item,
                                CMd5* digest, bool& more)
{
    int error = 0;
    BlockEnd end = CopyBlocks(source, target, item, digest, error);
    more = end == BlockEnd::PartFull;
    if (end == BlockEnd::Whole || end == BlockEnd::PartFull) {
        try {
            target.Close();
            return true;
        } catch (const CFileException& failure) {
            end = BlockEnd::WriteFailed;
            error = failure.m_nError;
        }
    }
    const CString temporary = target.GetFilePath();
    target.Abort();
    if (end == BlockEnd::ReadFailed)
        AddError(source.GetFilePath() + u" - " + FormatSystemError(error));
    else if (end == BlockEnd::WriteFailed)
        AddError(destination + u" - " + FormatSystemError(error));
    if (!RemoveFile(temporary))
        AddError(temporary + u" - " + FormatSystemError());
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
    uint64_t blocks = 0;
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
        AddProgress(item, got);
        if (atEnd)
            return BlockEnd::Whole;
        if (m_nBlockLimit != 0 && ++blocks == m_nBlockLimit)
            return BlockEnd::PartFull;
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

void CCopyJob::AddProgress(const CAttributes& item, uint64_t bytes)
{
    m_nFileDone += bytes;
    m_nDone += bytes;
    if (!m_progressClock.Due(PACE_RECORDS_MS))
        return;
    PostPendingName();
    if (const auto value = m_fileValue.Next(static_cast<double>(m_nFileDone), static_cast<double>(item.m_nSize)))
        m_worker.Post(WM_WORKER_PROGRESS, *value, REPORT_COPY);
    if (const auto value = m_totalValue.Next(static_cast<double>(m_nDone), static_cast<double>(m_nTotal)))
        m_worker.Post(WM_WORKER_COUNT, *value, REPORT_COPY);
}

void CCopyJob::AddError(CString line) { m_worker.m_Errors.Add(std::move(line)); }

int CWorker::Copy() { return CCopyJob(*this).Run(); }

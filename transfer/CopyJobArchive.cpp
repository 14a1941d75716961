#include "transfer/CopyJob.h"

// The one-file transfer: every entry the copy carries becomes a member of
// one archive under its transfer path, read once, hashed and written in the
// same pass. A file that changes while it is read is written again as a
// later member of the same name, which every tar reader takes over the
// earlier one.

#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/TransferArchive.h"

bool CCopyJob::OpenArchive()
{
    m_pArchive = std::make_unique<CTransferArchive>();
    if (m_pArchive->Open(m_transferTree, m_job.path, m_job.options.m_bCompress, m_nArchiveLimit))
        return true;
    AddError(m_pArchive->Problem());
    m_pArchive->Drop();
    m_pArchive.reset();
    return false;
}

CCopyJob::BlockEnd CCopyJob::WriteMember(CFile& input, const Place& place, const FileVersion& version,
                                         const CAttributes& item, CMd5* digest)
{
    if (!m_pArchive->BeginFile(BelowTransfer(place.destination).ToFileName(), version.size, version.permissions,
                               version.modifiedSeconds, version.modifiedNanoseconds)) {
        AddError(m_pArchive->Problem());
        return BlockEnd::WriteFailed;
    }
    unsigned char* const buffer = m_pBuffers.get();
    uint64_t left = version.size;
    while (left > 0) {
        size_t got = 0;
        try {
            got = input.Read(buffer, static_cast<size_t>(std::min<uint64_t>(left, COPY_BLOCK)));
        } catch (const CFileException& failure) {
            AddError(place.source + u" - " + FormatSystemError(failure.m_nError));
            return BlockEnd::ReadFailed;
        }
        if (got == 0)
            return BlockEnd::Changed;  // shorter than it was: the member is padded, a later one replaces it
        if (digest)
            digest->Update(buffer, got);
        if (!m_pArchive->AddBytes(buffer, got)) {
            AddError(m_pArchive->Problem());
            return BlockEnd::WriteFailed;
        }
        left -= got;
        AddProgress(item, got);
        if (m_job.control.StopRequested() && left > 0)
            return BlockEnd::Stopped;
    }
    FileVersion now;
    if (!input.Describe(now)) {
        AddError(place.source + u" " + FormatSystemError());
        return BlockEnd::ReadFailed;
    }
    if (now != version)
        return BlockEnd::Changed;
    int error = 0;
    if (digest && RecentlyChangedVersion(version)) {
        if (const auto same = ReadsTheSame(input, *digest, error); !same) {
            if (same.has_value())
                return BlockEnd::Changed;
            AddError(place.source + u" - " + FormatSystemError(error));
            return BlockEnd::ReadFailed;
        }
    }
    return BlockEnd::Whole;
}

bool CCopyJob::AddFolderMembers(const std::vector<int>& folders)
{
    for (const int folder : folders) {
        EntryStatus status;
        if (!m_sourceTree.Describe(PathBelowRoot(folder), status) || status.kind != EntryKind::Folder)
            status.permissions = 0755;  // gone or changed since: the manifest tells apply what it was
        if (!m_pArchive->AddFolder(BelowTransfer(DestinationOf(folder)).ToFileName(), status.permissions,
                                   status.modifiedSeconds, status.modifiedNanoseconds)) {
            AddError(m_pArchive->Problem());
            return false;
        }
    }
    return true;
}

bool CCopyJob::AddLinkMember(const Place& place, const CString& target, const EntryStatus& status)
{
    if (m_pArchive->AddLink(BelowTransfer(place.destination).ToFileName(), target.ToFileName(),
                            status.modifiedSeconds, status.modifiedNanoseconds))
        return true;
    AddError(m_pArchive->Problem());
    return false;
}

bool CCopyJob::FinishArchive()
{
    if (!m_pArchive)
        return false;
    if (!m_job.control.StopRequested() && m_pArchive->Finish(m_archiveParts)) {
        for (const ArchivePart& part : m_archiveParts)
            m_job.state.m_ArchiveParts.push_back(part.name);
        return true;
    }
    if (!m_pArchive->Problem().IsEmpty())
        AddError(m_pArchive->Problem());
    // Without its archive nothing of the transfer arrived.
    m_pArchive->Drop();
    m_pArchive.reset();
    m_archiveParts.clear();
    m_arrived.clear();
    m_job.state.m_nCopied = 0;
    return false;
}

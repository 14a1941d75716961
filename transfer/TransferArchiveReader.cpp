/*
 * Turns a list of part files into one byte stream for libarchive and gives out the archive's
 * members one at a time. The caller alternates NextMember with as many Read calls as it wants;
 * libarchive pulls its input through ReadCallback, and ReadParts moves from part to part. Nothing
 * is opened until the first NextMember, and the first failure in m_problem makes each later
 * NextMember fail too.
 */
#include "transfer/TransferArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include "engine/platform/SystemError.h"

namespace {

// The most that one callback hands over: 1 MiB, held in a single buffer that is reused.
constexpr size_t kBlock = size_t{1} << 20;

ArchiveMember::Kind KindOf(archive_entry* entry)
{
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return ArchiveMember::Kind::File;
    case AE_IFDIR: return ArchiveMember::Kind::Folder;
    case AE_IFLNK: return ArchiveMember::Kind::Link;
    default: return ArchiveMember::Kind::Other;
    }
}

}  // namespace

// The folder is kept by reference, so it must outlive the reader.
CTransferArchiveReader::CTransferArchiveReader(const CRootedFolder& transfer, std::vector<CString> parts)
    : m_transfer(transfer), m_parts(std::move(parts)), m_block(std::make_unique<unsigned char[]>(kBlock))
{
}

CTransferArchiveReader::~CTransferArchiveReader()
{
    if (m_pArchive)
        archive_read_free(m_pArchive);
}

CTransferArchiveReader::Next CTransferArchiveReader::NextMember(ArchiveMember& member)
{
    if (!m_bOpened) {
        // Set before the attempt, so a failed opening is not tried again; the recorded problem
        // answers the next call.
        m_bOpened = true;
        m_pArchive = archive_read_new();
        if (!m_pArchive)
            return Fail(u"libarchive: no memory"), Next::Failed;
        // Only plain or zstd-compressed tar is accepted. Which of the two it is comes from the
        // bytes, not from the part names.
        archive_read_support_filter_none(m_pArchive);
        archive_read_support_filter_zstd(m_pArchive);
        archive_read_support_format_tar(m_pArchive);
        if (archive_read_open2(m_pArchive, this, nullptr, &CTransferArchiveReader::ReadCallback, nullptr, nullptr) !=
            ARCHIVE_OK)
            return Fail(CString::FromFileName(archive_error_string(m_pArchive) ? archive_error_string(m_pArchive)
                                                                              : "not an archive")),
                   Next::Failed;
    }
    if (!m_problem.IsEmpty())
        return Next::Failed;
    archive_entry* entry = nullptr;
    // Member bytes the caller left unread are skipped here, so a member can be passed over without
    // calling Read.
    const int result = archive_read_next_header(m_pArchive, &entry);
    if (result == ARCHIVE_EOF)
        return Next::End;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        const char* reason = archive_error_string(m_pArchive);
        Fail(CString::FromFileName(reason ? reason : "damaged archive"));
        return Next::Failed;
    }
    const char* path = archive_entry_pathname(entry);
    member.path = path ? path : "";
    member.kind = KindOf(entry);
    // Tar marks a folder with a final slash: "a/b/" becomes "a/b".
    if (member.kind == ArchiveMember::Kind::Folder && member.path.ends_with('/'))
        member.path.pop_back();
    member.size = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    return Next::Member;
}

// Valid only after NextMember has returned Member. One libarchive read may give less than asked,
// so the loop goes on until the buffer is full or the member ends; 0 bytes mean its end.
bool CTransferArchiveReader::Read(void* buffer, size_t count, size_t& got)
{
    got = 0;
    while (got < count) {
        const la_ssize_t read = archive_read_data(m_pArchive, static_cast<char*>(buffer) + got, count - got);
        if (read < 0) {
            const char* reason = archive_error_string(m_pArchive);
            return Fail(CString::FromFileName(reason ? reason : "damaged archive"));
        }
        if (read == 0)
            break;
        got += static_cast<size_t>(read);
    }
    return true;
}

long CTransferArchiveReader::ReadCallback(archive*, void* self, const void** buffer)
{
    return static_cast<CTransferArchiveReader*>(self)->ReadParts(buffer);
}

// The parts one after the other; 0 after the last one's end.
long CTransferArchiveReader::ReadParts(const void** buffer)
{
    *buffer = m_block.get();
    // libarchive uses the buffer until its next callback, so one block is enough.
    for (;;) {
        if (!m_bPartOpen) {
            if (m_nNext == m_parts.size())
                return 0;
            if (!m_part.OpenRead(m_transfer, m_parts[m_nNext])) {
                Fail(m_parts[m_nNext] + u" - " + FormatSystemError());
                return -1;
            }
            // Advanced once the part is open, which is why a read error below names part m_nNext -
            // 1.
            ++m_nNext;
            m_bPartOpen = true;
        }
        size_t got = 0;
        if (!m_part.Read(m_block.get(), kBlock, got)) {
            Fail(m_parts[m_nNext - 1] + u" - " + FormatSystemError());
            return -1;
        }
        // Returning 0 would tell libarchive that the whole archive has ended, so an exhausted or
        // empty part leads on to the next one within the same call.
        if (got > 0)
            return static_cast<long>(got);
        m_part.Close();
        m_bPartOpen = false;
    }
}

bool CTransferArchiveReader::Fail(const CString& problem)
{
    // A part's read error is recorded before libarchive reports its own, so the message naming the
    // part wins.
    if (m_problem.IsEmpty())
        m_problem = problem;
    return false;
}

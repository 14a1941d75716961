/*
 * Feeds folders, links and files to libarchive and stores the tar stream it hands back in one or
 * more files of the destination. Open comes first, then the entries, with AddBytes following each
 * BeginFile, then Finish. The stream returns through WriteCallback to Write, which fills one
 * temporary file and, at the part limit, has EndPart rename it and StartPart begin the next.
 * m_parts lists the parts already renamed, so its length is also the next part's number. The first
 * failure is kept in m_problem, and Drop takes back the files written so far.
 */
#include "transfer/TransferArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>

#include "engine/ReservedNames.h"
#include "engine/platform/SystemError.h"

namespace {


constexpr int kZstdLevel = 3;

struct EntryHolder {
    archive_entry* entry = archive_entry_new();
    ~EntryHolder() { archive_entry_free(entry); }
};

void SetCommon(archive_entry* entry, const std::string& path, unsigned type, uint32_t permissions,
               int64_t seconds, int64_t nanoseconds)
{
    archive_entry_copy_pathname(entry, path.c_str());
    archive_entry_set_filetype(entry, type);
    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and cuts off
    // file type bits: 0100644 becomes 0644. The type comes from `type` alone.
    archive_entry_set_perm(entry, permissions & 07777);
    archive_entry_set_mtime(entry, seconds, static_cast<long>(nanoseconds));
}

// A warning is a name that is no text of the locale: it goes as its bytes (hdrcharset=BINARY).
bool HeaderWritten(archive* writer, archive_entry* entry)
{
    const int result = archive_write_header(writer, entry);
    return result == ARCHIVE_OK || result == ARCHIVE_WARN;
}

}  // namespace

CString ArchivePartName(const CString& archiveName, uint64_t number)
{
    // Three digits are a minimum, not a limit: 7 gives ".007" and 1234 gives ".1234". The longest
    // 64-bit number has 20 digits, so with the dot and the NUL it fits in 24.
    char digits[24];
    std::snprintf(digits, sizeof digits, ".%03llu", static_cast<unsigned long long>(number));
    return archiveName + CString::FromUtf8(digits);
}

CTransferArchive::CTransferArchive() = default;

CTransferArchive::~CTransferArchive()
{
    // An archive abandoned before Finish is removed here. Finish clears m_pArchive even when it
    // fails, so from then on only an explicit Drop removes files.
    if (m_pArchive)
        Drop();
}

bool CTransferArchive::Open(const CRootedFolder& tree, const CString& root, bool compress, uint64_t partLimit)
{
    m_pTree = &tree;
    m_root = root;
    m_name = compress ? COMPRESSED_ARCHIVE_NAME : ARCHIVE_NAME;
    m_temporary = TemporaryName(m_name.Str());
    m_nPartLimit = partLimit;
    m_pArchive = archive_write_new();
    if (!m_pArchive)
        return Fail(u"libarchive: no memory");
    if (archive_write_set_format_pax(m_pArchive) != ARCHIVE_OK)
        return FailOfArchive();
    if (compress && (archive_write_add_filter_zstd(m_pArchive) != ARCHIVE_OK ||
                     archive_write_set_filter_option(m_pArchive, "zstd", "compression-level",
                                                     std::to_string(kZstdLevel).c_str()) != ARCHIVE_OK))
        return FailOfArchive();
    // Zeros after the compressed stream would be taken for a damaged frame.
    if (compress && archive_write_set_bytes_in_last_block(m_pArchive, 1) != ARCHIVE_OK)
        return FailOfArchive();
    // libarchive's output lands in m_part through the callback, so the part has to be open before
    // the writer is.
    if (!StartPart())
        return false;
    if (archive_write_open2(m_pArchive, this, nullptr, &CTransferArchive::WriteCallback, nullptr, nullptr) !=
        ARCHIVE_OK)
        return FailOfArchive();
    return true;
}

bool CTransferArchive::AddFolder(const std::string& path, uint32_t permissions, int64_t seconds,
                                 int64_t nanoseconds)
{
    EntryHolder holder;
    SetCommon(holder.entry, path, AE_IFDIR, permissions, seconds, nanoseconds);
    return HeaderWritten(m_pArchive, holder.entry) || FailOfArchive();
}

bool CTransferArchive::AddLink(const std::string& path, const std::string& target, int64_t seconds,
                               int64_t nanoseconds)
{
    EntryHolder holder;
    SetCommon(holder.entry, path, AE_IFLNK, 0777, seconds, nanoseconds);
    archive_entry_copy_symlink(holder.entry, target.c_str());
    return HeaderWritten(m_pArchive, holder.entry) || FailOfArchive();
}

bool CTransferArchive::BeginFile(const std::string& path, uint64_t size, uint32_t permissions, int64_t seconds,
                                 int64_t nanoseconds)
{
    EntryHolder holder;
    SetCommon(holder.entry, path, AE_IFREG, permissions, seconds, nanoseconds);
    // The size goes into the header ahead of the data, so it must be known before the first
    // AddBytes.
    archive_entry_set_size(holder.entry, static_cast<la_int64_t>(size));
    return HeaderWritten(m_pArchive, holder.entry) || FailOfArchive();
}

bool CTransferArchive::AddBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const la_ssize_t written = archive_write_data(m_pArchive, bytes, size);
        // libarchive takes no more bytes than the header announced and then returns 0. Counting 0
        // as a failure also keeps this loop from running forever.
        if (written <= 0)
            return FailOfArchive();
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CTransferArchive::Finish(std::vector<ArchivePart>& parts)
{
    // Closing flushes what the filter and the format still hold. Those bytes pass through Write
    // and may start a further part, so the last part's name can be chosen only afterwards.
    const bool closed = archive_write_close(m_pArchive) == ARCHIVE_OK || FailOfArchive();
    archive_write_free(m_pArchive);
    m_pArchive = nullptr;
    if (!closed)
        return false;
    // Never split: the one file has the archive's own name.
    const CString last = m_parts.empty() ? m_name : ArchivePartName(m_name, m_parts.size());
    // With .000 and .001 already in place, m_parts.size() is 2 and the last part becomes .002.
    if (!EndPart(last))
        return false;
    parts = m_parts;
    return true;
}

void CTransferArchive::Drop()
{
    if (m_pArchive) {
        // Freeing a writer that is still open can close it first and so call Write again. The part
        // and the list of parts are therefore cleaned up only after this call.
        archive_write_free(m_pArchive);
        m_pArchive = nullptr;
    }
    m_part.Abort();
    if (m_pTree) {
        m_pTree->Remove(m_temporary, false);
        for (const ArchivePart& part : m_parts)
            m_pTree->Remove(part.name, false);
    }
    m_parts.clear();
}

long CTransferArchive::WriteCallback(archive*, void* self, const void* data, size_t size)
{
    auto* me = static_cast<CTransferArchive*>(self);
    // All or nothing: Write either stores the whole buffer or fails, and -1 makes libarchive stop
    // with an error.
    return me->Write(static_cast<const unsigned char*>(data), size) ? static_cast<long>(size) : -1;
}

bool CTransferArchive::Write(const unsigned char* data, size_t size)
{
    while (size > 0) {
        // A full part is ended only when another byte arrives. With a limit of 100, a stream of
        // exactly 100 bytes stays one unsplit file, while 250 bytes give parts of 100, 100 and 50.
        if (m_nPartLimit != 0 && m_nPartBytes == m_nPartLimit &&
            !(EndPart(ArchivePartName(m_name, m_parts.size())) && StartPart()))
            return false;
        const size_t room = m_nPartLimit == 0 ? size : std::min<uint64_t>(size, m_nPartLimit - m_nPartBytes);
        try {
            m_part.Write(data, room);
        } catch (const CFileException& failure) {
            // The exception must end here, because the caller above is libarchive's C code, which
            // cannot pass it on.
            return Fail(m_root + PATH_SEPARATOR + m_name + u" - " + FormatSystemError(failure.m_nError));
        }
        // The digest covers the bytes as stored, after compression, and StartPart resets it, so it
        // belongs to this part's file alone.
        m_md5.Update(data, room);
        m_nPartBytes += room;
        data += room;
        size -= room;
    }
    return true;
}

bool CTransferArchive::StartPart()
{
    // Every part is written under the same temporary name, which is free again because EndPart has
    // renamed the previous one.
    m_md5.Init();
    m_nPartBytes = 0;
    if (m_part.Open(*m_pTree, m_temporary, m_root + PATH_SEPARATOR + m_temporary,
                    CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow))
        return true;
    return Fail(m_root + PATH_SEPARATOR + m_temporary + u" - " + FormatSystemError());
}

bool CTransferArchive::EndPart(const CString& name)
{
    try {
        // Closing comes before the rename, so a write error reported only at close keeps the part
        // from getting its final name.
        m_part.Close();
    } catch (const CFileException& failure) {
        return Fail(m_root + PATH_SEPARATOR + name + u" - " + FormatSystemError(failure.m_nError));
    }
    if (!m_pTree->Rename(m_temporary, name, true))
        return Fail(m_root + PATH_SEPARATOR + name + u" - " + FormatSystemError());
    ArchivePart part;
    part.name = name;
    part.size = m_nPartBytes;
    m_md5.Final(part.digest);
    // Recorded only once the rename has succeeded, since Drop removes the listed names.
    m_parts.push_back(part);
    return true;
}

bool CTransferArchive::Fail(const CString& problem)
{
    // Later failures are often just consequences: when Write fails, libarchive reports an error of
    // its own, which must not replace the real cause.
    if (m_problem.IsEmpty())
        m_problem = problem;
    return false;
}

bool CTransferArchive::FailOfArchive()
{
    // The text belongs to the writer, so this has to run before archive_write_free. It may be null
    // when libarchive has set no message.
    const char* text = m_pArchive ? archive_error_string(m_pArchive) : nullptr;
    return Fail(m_root + PATH_SEPARATOR + m_name + u" - " + CString::FromUtf8(text ? text : "libarchive"));
}

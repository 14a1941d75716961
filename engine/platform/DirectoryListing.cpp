/*
 * Lists a folder entry by entry with the details of each, and opens folders as descriptors that
 * remember their device and inode. A listing starts from a path, whose descriptor it owns, or from
 * an open CFolderDescriptor, which it borrows. Next then takes raw records from a buffer that
 * NextRecord refills, has Describe query each one relative to the folder's descriptor, and adds
 * the name. Its false result covers both the end and a read failure, which m_nError tells apart.
 */
#include "engine/platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/LongPath.h"

namespace {

constexpr size_t kListingBuffer = 32 * 1024;
constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

uint32_t AttributesOf(const struct statx& st, const char* name)
{
    // A folder named .cache with mode 0555 comes out hidden, directory and read-only. Read-only
    // looks at the owner's write bit alone, not at what this process may do.
    uint32_t attributes = name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0;
    if (S_ISLNK(st.stx_mode))
        return attributes | FILE_ATTRIBUTE_REPARSE_POINT;  // its mode bits mean nothing
    if (S_ISDIR(st.stx_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.stx_mode))
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    if ((st.stx_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

void Fill(const struct statx& st, const char* name, CFindData& entry)
{
    entry.attrib = AttributesOf(st, name);
    entry.error = 0;
    // -1 marks a missing birth time, as 0 is a valid time.
    entry.time_create = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : -1;
    entry.time_write = st.stx_mtime.tv_sec;
    entry.size = (entry.attrib & FILE_ATTRIBUTE_DIRECTORY) ? 0 : st.stx_size;
    entry.mode = static_cast<uint16_t>(st.stx_mode & 07777);
    // makedev builds the same number that st_dev holds, so this identity can be compared with
    // those taken by fstat.
    entry.identity = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
}

}  // namespace

CFolderDescriptor::~CFolderDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Takes ownership of `fd`, closing it when it cannot be described. A negative one is accepted so
// that an open call can be passed in directly; its errno becomes the last error.
bool CFolderDescriptor::Adopt(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastError(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_identity = {st.st_dev, st.st_ino};
    return true;
}

bool CFolderDescriptor::OpenRoot(const CString& path)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    const char* name = path.IsEmpty() ? "/" : at.Name();
    return Adopt(::openat(at.Folder(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool CFolderDescriptor::OpenChild(const CFolderDescriptor& parent, std::u16string_view name, const FileIdentity& listed)
{
    const std::string bytes = CString::ToFileName(name);
    // A slash would lead through more than one level, and a NUL would cut the name short at the
    // system call.
    if (bytes.find('\0') != std::string::npos || bytes.find('/') != std::string::npos) {
        SetLastError(EINVAL);
        return false;
    }
    if (!Adopt(::openat(parent.m_fd, bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
        return false;
    // The name may have come to mean another folder since it was listed, so the folder actually
    // opened must have the listed identity.
    if (m_identity == listed)
        return true;
    ::close(m_fd);
    m_fd = -1;
    SetLastError(ESTALE);  // not the folder that was listed under that name
    return false;
}

bool CDirectoryListing::Open(const CString& folder)
{
    Close();
    faults::Note(faults::Op::List);
    CLongPath at;
    if (!at.Open(folder))
        return false;
    if (const int error = faults::Find(faults::Op::List, folder)) {
        SetLastError(error);
        return false;
    }
    const char* name = folder.IsEmpty() ? "/" : at.Name();
    const int fd = ::openat(at.Folder(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    Start(fd, true, folder);
    return true;
}

bool CDirectoryListing::Open(const CFolderDescriptor& folder, const CString& path)
{
    Close();
    faults::Note(faults::Op::List);
    if (const int error = faults::Find(faults::Op::List, path)) {
        SetLastError(error);
        return false;
    }
    // The descriptor is borrowed, so the folder object must stay open as long as the listing is in
    // use.
    Start(folder.m_fd, false, path);
    return true;
}

void CDirectoryListing::Start(int fd, bool owned, const CString& path)
{
    m_fd = fd;
    m_bOwnsFd = owned;
    m_nError = 0;
    m_nBufferPos = m_nBufferEnd = 0;
    // The path serves only to name entries in Describe's fault lookup, so an ordinary listing
    // saves the copy.
    if (faults::Any())
        m_strFolder = path;
}

bool CDirectoryListing::Describe(const char* name, CFindData& entry)
{
    struct statx st {};
    // Links are described themselves, not their targets, and the query does not trigger an
    // automount.
    int error = ::statx(m_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &st) == 0 ? 0 : errno;
    if (error == 0 && faults::Any())
        error = faults::Find(faults::Op::Describe, m_strFolder + PATH_SEPARATOR + CString::FromFileName(name));
    // The entry was removed after its record was read; Next passes over it.
    if (error == ENOENT)
        return false;
    if (error != 0) {
        // Other failures still yield an entry, cleared of the previous one's data and carrying the
        // error, so the caller learns that the name exists.
        entry = CFindData{};
        entry.error = error;
        return true;
    }
    Fill(st, name, entry);
    return true;
}

// The returned record lies inside the buffer and is good only until a later call refills it.
const void* CDirectoryListing::NextRecord()
{
    if (m_nBufferPos >= m_nBufferEnd) {
        if (!m_pBuffer)
            m_pBuffer = std::make_unique_for_overwrite<unsigned char[]>(kListingBuffer);
        const ssize_t got = ::getdents64(m_fd, m_pBuffer.get(), kListingBuffer);
        if (got < 0)
            m_nError = errno;
        if (got <= 0)
            return nullptr;
        m_nBufferPos = 0;
        m_nBufferEnd = static_cast<size_t>(got);
    }
    const auto* record = reinterpret_cast<const dirent64*>(m_pBuffer.get() + m_nBufferPos);
    // Records vary in length, so each one's own size leads to the next.
    m_nBufferPos += record->d_reclen;
    return record;
}

bool CDirectoryListing::Next(CFindData& entry)
{
    if (m_fd < 0)
        return false;
    while (const auto* found = static_cast<const dirent64*>(NextRecord())) {
        if (IsDotOrDotDot(found->d_name))
            continue;
        if (!Describe(found->d_name, entry))
            continue;
        // The name is set after Describe, which replaces the whole entry on an error and would
        // wipe it.
        entry.name.Empty();
        entry.name.AppendFileName(found->d_name);
        return true;
    }
    return false;
}

FileIdentity CDirectoryListing::GetIdentity() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

void CDirectoryListing::Close()
{
    // A borrowed descriptor is only forgotten, since its CFolderDescriptor closes it.
    if (m_fd >= 0 && m_bOwnsFd)
        ::close(m_fd);
    m_fd = -1;
}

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
    entry.time_create = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : -1;
    entry.time_write = st.stx_mtime.tv_sec;
    entry.size = (entry.attrib & FILE_ATTRIBUTE_DIRECTORY) ? 0 : st.stx_size;
    entry.identity = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
}

}  // namespace

bool CDirectoryListing::Open(const CString& folder, bool followLink)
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
    const int fd = ::openat(at.Folder(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    m_fd = fd;
    m_nError = 0;
    m_nBufferPos = m_nBufferEnd = 0;
    if (faults::Any())
        m_strFolder = folder;
    return true;
}

bool CDirectoryListing::Describe(const char* name, CFindData& entry)
{
    struct statx st {};
    int error = ::statx(m_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &st) == 0 ? 0 : errno;
    if (error == 0 && faults::Any())
        error = faults::Find(faults::Op::Describe, m_strFolder + PATH_SEPARATOR + CString::FromFileName(name));
    if (error == ENOENT)
        return false;
    if (error != 0) {
        entry = CFindData{};
        entry.error = error;
        return true;
    }
    Fill(st, name, entry);
    return true;
}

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
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

#include "engine/platform/FileMetadata.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

constexpr uint32_t kCarriedBits = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

bool Fail()
{
    SetLastError(errno);
    return false;
}

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Special;
}

}  // namespace

bool ReadEntryMetadata(const CString& path, EntryMetadata& metadata)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    struct stat st {};
    if (::fstatat(AT_FDCWD, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail();
    metadata.kind = KindOf(st.st_mode);
    metadata.permissions = st.st_mode & kCarriedBits;
    metadata.modifiedSeconds = st.st_mtim.tv_sec;
    metadata.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return true;
}

bool SetModifiedTime(const CString& path, const EntryMetadata& metadata)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(metadata.modifiedSeconds),
                                static_cast<long>(metadata.modifiedNanoseconds)}};
    return ::utimensat(AT_FDCWD, bytes.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 || Fail();
}

bool SetPermissions(const CString& path, const EntryMetadata& metadata)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    return ::fchmodat(AT_FDCWD, bytes.c_str(), metadata.permissions & kCarriedBits, 0) == 0 || Fail();
}

bool ReadLinkTarget(const CString& path, CString& target)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(AT_FDCWD, bytes.c_str(), text.data(), text.size());
        if (length < 0)
            return Fail();
        if (static_cast<size_t>(length) < text.size()) {
            text.resize(static_cast<size_t>(length));
            target = CString::FromFileName(text);
            return true;
        }
        text.resize(text.size() * 2);  // may have been cut: try again with more room
    }
}

bool CreateSymbolicLink(const CString& target, const CString& path)
{
    std::string targetBytes, bytes;
    if (!ToSystemPath(target, targetBytes) || !ToSystemPath(path, bytes))
        return false;
    return ::symlinkat(targetBytes.c_str(), AT_FDCWD, bytes.c_str()) == 0 || Fail();
}

bool ReplaceEntry(const CString& from, const CString& to)
{
    std::string fromBytes, toBytes;
    if (!ToSystemPath(from, fromBytes) || !ToSystemPath(to, toBytes))
        return false;
    return ::renameat(AT_FDCWD, fromBytes.c_str(), AT_FDCWD, toBytes.c_str()) == 0 || Fail();
}

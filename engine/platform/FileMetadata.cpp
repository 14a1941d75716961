/*
 * Reads and changes the metadata of single entries, and makes or moves them. CLongPath turns each
 * path into an open folder and a name in it, which the *at system calls take in place of the path;
 * a failing system call passes its errno on through Fail.
 */
#include "engine/platform/FileMetadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/platform/EntryKindOfMode.h"
#include "engine/platform/LongPath.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

// Applied both when reading and when setting, so that set-user and set-group bits are dropped even
// from metadata that was not filled by ReadEntryMetadata.
constexpr uint32_t kCarriedBits = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;

bool Fail()
{
    SetLastError(errno);
    return false;
}

}  // namespace

bool ReadEntryMetadata(const CString& path, EntryMetadata& metadata)
{
    CLongPath at;
    struct stat st {};
    if (!at.Open(path))
        return false;
    if (::fstatat(at.Folder(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail();
    metadata.kind = EntryKindOfMode(st.st_mode);
    metadata.permissions = st.st_mode & kCarriedBits;
    metadata.modifiedSeconds = st.st_mtim.tv_sec;
    metadata.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return true;
}

bool SetModifiedTime(const CString& path, const EntryMetadata& metadata)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(metadata.modifiedSeconds),
                                static_cast<long>(metadata.modifiedNanoseconds)}};
    return ::utimensat(at.Folder(), at.Name(), times, AT_SYMLINK_NOFOLLOW) == 0 || Fail();
}

bool SetPermissions(const CString& path, const EntryMetadata& metadata)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    return ::fchmodat(at.Folder(), at.Name(), metadata.permissions & kCarriedBits, 0) == 0 || Fail();
}

bool CreateSymbolicLink(const CString& target, const CString& path)
{
    std::string text;
    CLongPath at;
    // The target is only converted to bytes, never looked up, so a link to something that does not
    // exist can be made.
    if (!ToSystemPath(target, text) || !at.Open(path))
        return false;
    return ::symlinkat(text.c_str(), at.Folder(), at.Name()) == 0 || Fail();
}

bool ReplaceEntry(const CString& from, const CString& to)
{
    CLongPath source, target;
    if (!source.Open(from) || !target.Open(to))
        return false;
    // A rename works within one file system; across two it fails with EXDEV and both entries stay
    // as they were.
    return ::renameat(source.Folder(), source.Name(), target.Folder(), target.Name()) == 0 || Fail();
}

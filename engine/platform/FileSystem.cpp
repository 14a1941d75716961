/*
 * Path services built on CLongPath, which splits a path into an open folder and a name for the *at
 * system calls, so that the length of the whole path does not limit them. Most report failure as
 * false with errno in the last error; folder creation returns a result code as well.
 * CreateDirectoryWithParents first climbs to the nearest existing folder and then makes the
 * missing ones on the way down, using StatAt and MakeFolderAt for each step.
 */
#include "engine/platform/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/LongPath.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

int FolderCreationCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
        return 5;  // access denied
    case EROFS:
        return 19;  // write protected
    case ENOSPC:
        return 112;  // disk full
    default:
        return 31;  // general failure
    }
}

namespace {

// Reports one failure twice: the errno value as the last error, and the code it maps to as the
// result.
int FailCreation(int error)
{
    SetLastError(error);
    return FolderCreationCode(error);
}

}  // namespace

namespace {

// fstatat at any depth; false (errno set) when it fails.
bool StatAt(const std::string& bytes, struct stat& st, int flags)
{
    CLongPath at;
    return at.OpenBytes(bytes) && ::fstatat(at.Folder(), at.Name(), &st, flags) == 0;
}

// The mode 0777 is narrowed by the process's umask.
bool MakeFolderAt(const std::string& bytes)
{
    CLongPath at;
    return at.OpenBytes(bytes) && ::mkdirat(at.Folder(), at.Name(), 0777) == 0;
}

}  // namespace

// Flags of 0 follow links, so a link whose target is missing counts as absent here.
bool PathFileExists(const CString& path)
{
    std::string bytes;
    struct stat st {};
    return !path.IsEmpty() && ToSystemPath(path, bytes) && StatAt(bytes, st, 0);
}

bool IsFolder(const CString& path)
{
    std::string bytes;
    struct stat st {};
    return ToSystemPath(path, bytes) && StatAt(bytes, st, 0) && S_ISDIR(st.st_mode);
}

int CreateDirectoryWithParents(const CString& path)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return ERROR_PATH_NOT_FOUND;
    if (bytes.empty() || bytes[0] != '/') {
        SetLastError(EINVAL);
        return ERROR_BAD_PATHNAME;
    }
    if (const int error = faults::Find(faults::Op::CreateFolder, path))
        return FailCreation(error);
    struct stat st {};
    // The last error is EEXIST either way; the result tells a folder (183) from something else
    // under that name (80).
    if (StatAt(bytes, st, 0)) {
        SetLastError(EEXIST);
        return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    }
    // Up to the nearest folder that exists, then each missing one down again.
    std::vector<size_t> missing;  // ends of the missing parts, deepest first
    // For "/a/b/c" where only "/a" exists, `end` runs 6, 4, 2: the first two are noted as missing
    // and "/a" ends the loop. Reaching 0 ends it too, so the root itself is not tested.
    for (size_t end = bytes.size(); end > 0; end = bytes.rfind('/', end - 1)) {
        const std::string part = bytes.substr(0, end);
        if (StatAt(part, st, 0)) {
            if (!S_ISDIR(st.st_mode))
                return FailCreation(ENOTDIR);
            break;
        }
        // Only a missing entry justifies climbing further; with another error, such as EACCES,
        // nothing is known about the part, and creation stops before making anything.
        if (errno != ENOENT)
            return FailCreation(errno);
        missing.push_back(end);
    }
    // Walks the list backwards, since a folder can be made only once its parent exists: "/a/b"
    // before "/a/b/c".
    for (auto end = missing.rbegin(); end != missing.rend(); ++end) {
        const std::string part = bytes.substr(0, *end);
        if (MakeFolderAt(part))
            continue;
        // Kept because the StatAt below may overwrite errno. EEXIST means that someone else made
        // the entry since the climb, which is fine as long as it is a folder.
        const int error = errno;
        if (error != EEXIST)
            return FailCreation(error);
        if (!StatAt(part, st, 0) || !S_ISDIR(st.st_mode))
            return FailCreation(ENOTDIR);
    }
    return ERROR_SUCCESS;
}

bool RenameNoReplace(const CString& from, const CString& to)
{
    CLongPath source, target;
    if (!source.Open(from) || !target.Open(to))
        return false;
    // The kernel tests for `to` and moves in one step, so nothing can appear there in between.
    if (::renameat2(source.Folder(), source.Name(), target.Folder(), target.Name(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno);
        return false;
    }
    // File systems without the no-replace flag: test first, then move.
    struct stat st {};
    // Without following links, so that even a link with a missing target counts as occupying the
    // name.
    if (::fstatat(target.Folder(), target.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        SetLastError(EEXIST);
        return false;
    }
    if (::renameat(source.Folder(), source.Name(), target.Folder(), target.Name()) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool CreateHardLink(const CString& existing, const CString& link)
{
    if (const int error = faults::Find(faults::Op::Link, link)) {
        SetLastError(error);
        return false;
    }
    CLongPath source, target;
    if (!source.Open(existing) || !target.Open(link))
        return false;
    if (::linkat(source.Folder(), source.Name(), target.Folder(), target.Name(), 0) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool RemoveFile(const CString& path)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    // With flags of 0 this removes files and links, a link itself and not its target; a folder
    // makes it fail.
    if (::unlinkat(at.Folder(), at.Name(), 0) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool ReadLinkTarget(const CString& path, CString& target)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    std::string bytes(256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(at.Folder(), at.Name(), bytes.data(), bytes.size());
        if (got < 0) {
            SetLastError(errno);
            return false;
        }
        // readlinkat does not say when it cuts the text, so only a result shorter than the buffer
        // is known to be whole: 255 bytes pass at once, while 256 fill the buffer and are read
        // again with room for 512.
        if (static_cast<size_t>(got) < bytes.size()) {
            bytes.resize(static_cast<size_t>(got));
            break;
        }
        bytes.resize(bytes.size() * 2);  // may have been cut: read again with more room
    }
    target = CString::FromFileName(bytes);
    return true;
}

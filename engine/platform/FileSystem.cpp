#include "engine/platform/FileSystem.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

int CreationCode(int error)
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

int FailCreation(int error)
{
    SetLastError(error);
    return CreationCode(error);
}

}  // namespace

bool PathFileExists(const CString& path)
{
    std::string bytes;
    struct stat st {};
    return !path.IsEmpty() && ToSystemPath(path, bytes) && ::stat(bytes.c_str(), &st) == 0;
}

bool IsFolder(const CString& path)
{
    std::string bytes;
    struct stat st {};
    return ToSystemPath(path, bytes) && ::stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    if (bytes.size() >= PATH_MAX)
        return FailCreation(ENAMETOOLONG);
    struct stat st {};
    if (::stat(bytes.c_str(), &st) == 0) {
        SetLastError(EEXIST);
        return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    }
    // Each missing folder from the top down; a part that exists must be a folder.
    for (size_t end = bytes.find('/', 1);; end = bytes.find('/', end + 1)) {
        const std::string part = bytes.substr(0, end);
        if (::mkdir(part.c_str(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return FailCreation(error);
            if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return FailCreation(ENOTDIR);
        }
        if (end == std::string::npos)
            break;
    }
    return ERROR_SUCCESS;
}

bool RenameNoReplace(const CString& from, const CString& to)
{
    std::string fromBytes, toBytes;
    if (!ToSystemPath(from, fromBytes) || !ToSystemPath(to, toBytes))
        return false;
    if (::renameat2(AT_FDCWD, fromBytes.c_str(), AT_FDCWD, toBytes.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno);
        return false;
    }
    // File systems without the no-replace flag: test first, then move.
    struct stat st {};
    if (::lstat(toBytes.c_str(), &st) == 0) {
        SetLastError(EEXIST);
        return false;
    }
    if (::rename(fromBytes.c_str(), toBytes.c_str()) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

bool RemoveFile(const CString& path)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    if (::unlink(bytes.c_str()) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

/*
 * Replaces files by way of a temporary one. WriteFileWhole fills and closes the temporary file,
 * then hands it to ReplaceFile, which syncs its data, renames it and syncs the folder, in that
 * order. Errors travel as errno values, through the last error or as the result.
 */
#include "engine/platform/FileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/platform/CFile.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

bool Fail(int error)
{
    SetLastError(error);
    return false;
}

// fsync of a file or folder opened for reading only; Linux syncs either.
bool SyncPath(const std::string& bytes, int extraFlags)
{
    const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return Fail(errno);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // EINVAL: a file system that cannot sync
    const int error = errno;
    ::close(fd);
    return synced || Fail(error);
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", the current folder.
std::string FolderOf(const std::string& bytes)
{
    const size_t slash = bytes.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : bytes.substr(0, slash);
}

}  // namespace

bool ReplaceFile(const CString& from, const CString& to)
{
    std::string fromBytes, toBytes;
    if (!ToSystemPath(from, fromBytes) || !ToSystemPath(to, toBytes))
        return false;
    if (const int error = faults::Find(faults::Op::Rename, to))
        return Fail(error);
    // The data must reach the medium before the rename; otherwise a crash could leave the final
    // name on a file whose contents were never written.
    if (!SyncPath(fromBytes, O_NOFOLLOW))
        return false;
    if (::rename(fromBytes.c_str(), toBytes.c_str()) != 0)
        return Fail(errno);
    // The rename is done; a folder that cannot be synced does not undo it.
    SyncPath(FolderOf(toBytes), O_DIRECTORY);
    return true;
}

int WriteFileWhole(const CString& file, const CString& temporary, std::string_view bytes)
{
    CFile out;
    if (!out.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow))
        return GetLastError();
    // Close stands inside the try as well, so that a failure reported only on closing also removes
    // the temporary file and leaves `file` untouched.
    try {
        out.Write(bytes.data(), bytes.size());
        out.Close();
    } catch (const CFileException& failure) {
        out.Abort();
        RemoveFile(temporary);
        return failure.m_nError;
    }
    if (ReplaceFile(temporary, file))
        return 0;
    // Saved first, because RemoveFile sets the last error itself when it fails.
    const int error = GetLastError();
    RemoveFile(temporary);
    return error;
}

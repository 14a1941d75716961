#include "store/SnapshotUpdate.h"

#include <cerrno>

#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotNames.h"

int CheckSnapshotCreatable(const CString& file)
{
    if (IsFolder(file))
        return EISDIR;
    const CString temporary = SnapshotTemporaryName(file);
    CFile probe;
    if (!probe.Open(temporary, CFile::modeCreate | CFile::modeWrite))
        return GetLastError();
    probe.Abort();
    RemoveFile(temporary);
    return 0;
}

int InstallSnapshotUpdate(const CString& file)
{
    const CString update = SnapshotUpdateName(file);
    const CString backup = SnapshotBackupName(file);
    // A snapshot saved under a new name (the window's folder snapshot) has no file to keep yet.
    const bool current = PathFileExists(file);
    if (current && !ReplaceEntry(file, backup)) {
        const int error = GetLastError();
        RemoveFile(update);
        return error;
    }
    if (ReplaceFile(update, file))
        return 0;
    const int error = GetLastError();
    if (current)
        ReplaceEntry(backup, file);  // the snapshot back under its name
    RemoveFile(update);
    return error;
}

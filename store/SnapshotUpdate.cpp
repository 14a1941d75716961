#include "store/SnapshotUpdate.h"

#include <cerrno>
#include <vector>

#include "engine/platform/CFile.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/PosixSidecar.h"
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

namespace {

// A file system without hard links (FAT, exFAT) or one that refuses this
// link (a file of another owner under protected hard links): the backup is
// then a copy.
bool CannotLink(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// 0, or the errno value; `to` is created or emptied.
int CopyContent(const CString& from, const CString& to)
{
    CFile source, target;
    if (!source.Open(from, CFile::modeRead) || !target.Open(to, CFile::modeCreate | CFile::modeWrite))
        return GetLastError();
    try {
        std::vector<unsigned char> buffer(1 << 20);
        while (const size_t got = source.Read(buffer.data(), buffer.size()))
            target.Write(buffer.data(), got);
        target.Close();
    } catch (const CFileException& error) {
        target.Abort();
        return error.m_nError;
    }
    return 0;
}

// The current snapshot becomes the backup while it keeps its own name: a
// second name for it (or a copy) under a temporary name first, which then
// replaces the older backup in one step. 0, or the errno value with the
// snapshot and the older backup as they were.
int KeepBackup(const CString& file)
{
    const CString backup = SnapshotBackupName(file);
    const CString staged = SnapshotTemporaryName(backup);
    RemoveFile(staged);  // left by an update that was killed
    if (!CreateHardLink(file, staged)) {
        const int error = GetLastError();
        if (!CannotLink(error))
            return error;
        if (const int copyError = CopyContent(file, staged)) {
            RemoveFile(staged);
            return copyError;
        }
    }
    const bool replaced = ReplaceFile(staged, backup);
    const int error = replaced ? 0 : GetLastError();
    // Also where the rename did nothing: the backup was already this file (a second name of it).
    RemoveFile(staged);
    return error;
}

// The sidecar's backup follows the snapshot's; a snapshot without one
// leaves none of an older backup beside its own.
int KeepSidecarBackup(const CString& sidecar)
{
    if (PathFileExists(sidecar))
        return KeepBackup(sidecar);
    const CString backup = SnapshotBackupName(sidecar);
    return RemoveFile(backup) || GetLastError() == ENOENT ? 0 : GetLastError();
}

void RemoveUpdate(const CString& file)
{
    RemoveFile(SnapshotUpdateName(file));
    RemoveFile(SnapshotUpdateName(PosixSidecarName(file)));
}

}  // namespace

int InstallSnapshotUpdate(const CString& file)
{
    const CString update = SnapshotUpdateName(file);
    if (!PathFileExists(update)) {
        RemoveUpdate(file);
        return ENOENT;
    }
    // A snapshot saved under a new name (the window's folder snapshot) has no file to keep yet.
    if (PathFileExists(file)) {
        int error = KeepBackup(file);
        if (error == 0)
            error = KeepSidecarBackup(PosixSidecarName(file));
        if (error != 0) {
            RemoveUpdate(file);
            return error;
        }
    }
    // One rename: the snapshot's name holds the old file or the new one, never neither.
    if (!ReplaceFile(update, file)) {
        const int error = GetLastError();
        RemoveUpdate(file);
        return error;
    }
    // Its sidecar follows. Where that fails, the one left is foreign to the
    // new snapshot and ignored when it is loaded.
    const CString sidecar = PosixSidecarName(file);
    const CString updateSidecar = SnapshotUpdateName(sidecar);
    if (PathFileExists(updateSidecar)) {
        if (!ReplaceFile(updateSidecar, sidecar))
            RemoveFile(updateSidecar);
    } else {
        RemoveFile(sidecar);
    }
    return 0;
}

CString FindSnapshotReplacement(const CString& file)
{
    if (PathFileExists(file))
        return {};
    for (const CString& beside : {SnapshotUpdateName(file), SnapshotBackupName(file)}) {
        if (PathFileExists(beside) && !IsFolder(beside))
            return beside;
    }
    return {};
}

#include "store/SnapshotUpdate.h"

#include <cerrno>
#include <vector>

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

UpdateBlock FindUpdateBlock(const CWorker& worker, const TransferFacts& facts)
{
    if (facts.stopped)
        return UpdateBlock::Stopped;
    if (!worker.m_Errors.IsEmpty() || !worker.m_bTransferComplete)
        return UpdateBlock::Errors;
    if (!worker.m_Warnings.IsEmpty())
        return UpdateBlock::Warnings;
    if (facts.deletions > 0 && !facts.deleteScript)
        return UpdateBlock::NoDeletionScript;
    if (facts.mostDeleted)
        return UpdateBlock::MostDeleted;
    if (worker.GetCount(9) == 0 && facts.deletions == 0)
        return UpdateBlock::NothingChanged;
    return UpdateBlock::None;
}

int CountDeletedEntries(const CWorker& worker)
{
    const CItemTable& table = worker.m_SnapshotItems;
    const int size = table.GetSize();
    std::vector<bool> deleted(static_cast<size_t>(size), false);
    for (const int index : worker.m_DeleteList) {
        if (index >= 0 && index < size)
            deleted[static_cast<size_t>(index)] = true;
    }
    // Parents come before their children in a table, breadth first.
    int count = 0;
    for (int i = 0; i < size; ++i) {
        const int parent = table[i].m_nParent;
        if (parent >= 0 && parent < i && deleted[static_cast<size_t>(parent)])
            deleted[static_cast<size_t>(i)] = true;
        count += deleted[static_cast<size_t>(i)] ? 1 : 0;
    }
    return count;
}

bool DeletesMostOfTheSnapshot(const CWorker& worker, int deletions)
{
    return deletions > 0 && int64_t{deletions} * 2 > worker.m_SnapshotItems.GetSize();
}

#include "cli/ComparePipeline.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "engine/platform/DirectoryListing.h"
#include "engine/platform/SystemError.h"

namespace {

bool CanList(const CString& folder)
{
    CDirectoryListing listing;
    if (listing.Open(folder))
        return true;
    PrintFileError("cannot list source folder", folder, GetLastError());
    return false;
}

bool Loaded(const CWorker& worker, const CString& file)
{
    const SnapshotFileResult& result = worker.m_SnapshotFile;
    if (!result.m_bOpened) {
        PrintFileError("cannot open snapshot", file, result.m_nError);
        return false;
    }
    if (result.m_nError != 0) {
        PrintFileError("cannot read snapshot", file, result.m_nError);
        return false;
    }
    if (result.m_bDamaged) {
        PrintError("snapshot \"" + Escaped(file) + "\" is damaged: not a snapshot file, or cut off inside a record");
        return false;
    }
    return true;
}

bool LoadSnapshot(CWorker& worker, const CString& file)
{
    CJobRunner(worker).Run(OP_LOAD_SNAPSHOT, file);
    return Loaded(worker, file);
}

void NoteEmpty(const char* what, const CString& path)
{
    PrintError(std::string(what) + " \"" + Escaped(path) + "\" holds no entries: nothing compared");
}

}  // namespace

bool RunComparePipeline(CWorker& worker, const CString& snapshotFile, const std::optional<CString>& sourceFolder)
{
    if (!LoadSnapshot(worker, snapshotFile))
        return false;
    const CString source = sourceFolder ? *sourceFolder : worker.GetSnapshotPath();
    if (!CanList(source))
        return false;
    CJobRunner(worker).Run(OP_SCAN_SOURCE, source);
    CJobRunner(worker).Run(OP_COMPARE, CString());
    if (worker.m_SnapshotItems.IsEmpty())
        NoteEmpty("snapshot", snapshotFile);
    else if (worker.m_SourceItems.IsEmpty())
        NoteEmpty("source folder", worker.GetSourcePath());
    return true;
}

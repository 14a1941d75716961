#include "cli/ComparePipeline.h"

#include "cli/CliOutput.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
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

bool LoadSnapshot(CWorker& worker, const CString& file)
{
    CJobRunner(worker).Run(OP_LOAD_SNAPSHOT, file);
    return ReportLoad(worker, file);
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

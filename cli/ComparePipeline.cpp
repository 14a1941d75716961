/*
 * Runs the three jobs in order on one worker, each building on the tables the one before left
 * there. Any code other than EXIT_DONE, which is 0, ends the run at once, with its message printed
 * by the helper that found the cause.
 */
#include "cli/ComparePipeline.h"

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "cli/StopSignals.h"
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

int LoadSnapshot(CWorker& worker, const CString& file)
{
    CJobRunner(worker).Run(OP_LOAD_SNAPSHOT, file);
    if (ReportLoad(worker, file))
        return EXIT_DONE;
    const SnapshotFileResult& result = worker.State().m_SnapshotFile;
    // Opened and read without a system error, yet not usable, means the content is at fault:
    // EXIT_REFUSED. A file that cannot be opened gives EXIT_PROBLEMS.
    return result.m_bOpened && result.m_nError == 0 ? EXIT_REFUSED : EXIT_PROBLEMS;
}

void NoteEmpty(const char* what, const CString& path, const char* consequence)
{
    PrintError(std::string(what) + " \"" + Printable(path) + "\" holds no entries: " + consequence);
}

int Interrupted()
{
    PrintError("interrupted: nothing was compared");
    return EXIT_INTERRUPTED;
}

}  // namespace

int RunComparePipeline(CWorker& worker, const CString& snapshotFile, const std::optional<CString>& sourceFolder)
{
    if (const int code = LoadSnapshot(worker, snapshotFile))
        return code;
    if (StopSignalled())
        return Interrupted();
    // The default root comes from the loaded snapshot, so this must follow the load.
    const CString source = sourceFolder ? *sourceFolder : worker.GetSnapshotPath();
    if (!CanList(source))
        return EXIT_PROBLEMS;
    CJobRunner(worker).Run(OP_SCAN_SOURCE, source);
    // A scan cut short leaves a partial source table; comparing it would list unvisited files as
    // deleted.
    if (StopSignalled())
        return Interrupted();
    CJobRunner(worker).Run(OP_COMPARE, CString());
    if (StopSignalled())
        return Interrupted();
    // Only one empty side earns a note; two empty tables pass silently.
    if (worker.State().m_SnapshotItems.IsEmpty() && !worker.State().m_SourceItems.IsEmpty())
        NoteEmpty("snapshot", snapshotFile, "every source file is new");
    else if (worker.State().m_SourceItems.IsEmpty() && !worker.State().m_SnapshotItems.IsEmpty())
        NoteEmpty("source folder", worker.GetSourcePath(), "nothing is deleted");
    return EXIT_DONE;
}

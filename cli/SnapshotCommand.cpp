// tarvik-cli snapshot [--no-checksums] [--digest-threads=N] FOLDER FILE.fsi:
// walk a folder with digests (OP_SCAN_SNAPSHOT) and save it as a snapshot
// file (OP_SAVE_SNAPSHOT).

#include <ctime>

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ExclusionLines.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "cli/StopSignals.h"
#include "cli/TimeSpan.h"
#include "cli/WalkFailures.h"
#include "engine/platform/FileSystem.h"
#include "store/SnapshotUpdate.h"

namespace {

// Both checked before the walk, which may take long.
bool CanStart(const CString& folder, const CString& file)
{
    // A snapshot of nothing would make a later comparison copy everything.
    if (!IsFolder(folder)) {
        PrintError("snapshot: \"" + Printable(folder) + "\" is not a folder");
        return false;
    }
    // Zero means that the file can be created; anything else is the error number for the message.
    if (const int error = CheckSnapshotCreatable(file)) {
        PrintFileError("cannot create snapshot", file, error);
        return false;
    }
    return true;
}

}  // namespace

// Runs two jobs on one worker: the walk fills the snapshot table, and the save writes that table
// to FILE.fsi. Everything that can be refused early is tested before the walk.
int RunSnapshotCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments(
        {"snapshot", WalkFlags({"--no-checksums"}), {DIGEST_THREADS_OPTION}, 2, 2, "FOLDER and FILE.fsi are needed", EXCLUSION_OPTIONS},
        args);
    if (!parsed)
        return EXIT_USAGE;
    const CString folder = AbsolutePath(parsed->operands[0]);
    const CString file = FileThroughLinks(parsed->operands[1]);
    if (!CanStart(folder, file))
        return EXIT_PROBLEMS;

    CWorker worker;
    worker.Options().m_bChecksums = !parsed->Has("--no-checksums");
    if (!ApplyWalkOptions(*parsed, worker, false))
        return EXIT_PROBLEMS;
    const std::time_t start = std::time(nullptr);
    CJobRunner(worker).Run(OP_SCAN_SNAPSHOT, folder);
    // A stopped walk leaves a partial table. Saved as a snapshot, it would make a later comparison
    // take the entries not reached for new ones, so the command ends here with no file written.
    if (StopSignalled()) {
        PrintError("interrupted: no snapshot was written");
        return EXIT_INTERRUPTED;
    }
    {
        COutput out;
        out.Line("Снимок сделан за: " + FormatTimeSpan(std::time(nullptr) - start));
        out.Line(WithNumber("Найдено объектов: ", worker.GetCount(0)));
        PrintExclusionLines(out, worker.State().m_Snapshot);
    }
    CJobRunner(worker).Run(OP_SAVE_SNAPSHOT, file);
    // A stop during the save also ends up here, and only StopSignalled tells it from a failed
    // write.
    if (!ReportSave(worker, file))
        return StopSignalled() ? EXIT_INTERRUPTED : EXIT_PROBLEMS;
    // Failures of the walk do not prevent the save: the snapshot is already written and the next
    // step is still printed, but the exit code tells of them.
    const bool failures = PrintWalkFailures(worker.State().m_Snapshot);
    COutput out;
    out.Line("Next: carry " + ShellQuoted(file.Str()) + " to the source computer and run: tarvik-cli compare " +
             ShellQuoted(file.Str()) + " SOURCE");
    // Failures come first here, so a signal that arrives after the save shows in the exit code
    // only when the walk had none.
    return failures ? EXIT_PROBLEMS : StopSignalled() ? EXIT_INTERRUPTED : EXIT_DONE;
}

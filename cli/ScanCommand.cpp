// tarvik-cli scan [--checksums] [--digest-threads=N] FOLDER: walk a folder
// and print its table.

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ExclusionLines.h"
#include "cli/JobRunner.h"
#include "cli/QuickExit.h"
#include "cli/StopSignals.h"
#include "cli/WalkFailures.h"
#include "engine/platform/FileSystem.h"

// Walks FOLDER, prints its table and totals, then the walk's failures. The choice of operation
// decides which side of the worker's state the walk fills, so the table, the exclusion lines and
// the failures must all be taken from that same side, snapshot with --checksums and source
// without.
int RunScanCommand(const Arguments& args)
{
    const auto parsed =
        ParseCommandArguments(
        {"scan", WalkFlags({"--checksums"}), {DIGEST_THREADS_OPTION}, 1, 1, "no FOLDER given", EXCLUSION_OPTIONS}, args);
    if (!parsed)
        return EXIT_USAGE;
    const bool checksums = parsed->Has("--checksums");
    const CString folder = AbsolutePath(parsed->operands[0]);
    if (!IsFolder(folder)) {
        PrintError("scan: \"" + Printable(folder) + "\" is not a folder");
        return EXIT_PROBLEMS;
    }

    CWorker worker;
    worker.Options().m_bChecksums = checksums;
    if (!ApplyWalkOptions(*parsed, worker, false))
        return EXIT_PROBLEMS;
    // Digests are a snapshot's: the walk with digests is the snapshot walk.
    CJobRunner(worker).Run(checksums ? OP_SCAN_SNAPSHOT : OP_SCAN_SOURCE, folder);
    const CItemTable& table = checksums ? worker.State().m_SnapshotItems : worker.State().m_SourceItems;
    {
        // The block ends `out` before the failures go to stderr, and before ExitWithoutTeardown,
        // which runs no destructors.
        COutput out;
        out.Table(table);
        out.Line(WithNumber("Найдено объектов: ", table.GetSize()));
        PrintExclusionLines(out, checksums ? worker.State().m_Snapshot : worker.State().m_Source);
    }
    const bool failures = PrintWalkFailures(checksums ? worker.State().m_Snapshot : worker.State().m_Source);
    // A stop outranks failures in the exit code; the partial table and the failures have been
    // printed by then.
    if (StopSignalled()) {
        PrintError("interrupted: the table is incomplete");
        ExitWithoutTeardown(EXIT_INTERRUPTED);
    }
    ExitWithoutTeardown(failures ? EXIT_PROBLEMS : EXIT_DONE);
}

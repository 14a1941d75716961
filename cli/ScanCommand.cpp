// tarvik-cli scan [--checksums] FOLDER: walk a folder and print its table.

#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"
#include "cli/QuickExit.h"

int RunScanCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments({"scan", {"--checksums"}, 1, 1, "no FOLDER given"}, args);
    if (!parsed)
        return EXIT_USAGE;
    const bool checksums = parsed->Has("--checksums");

    CWorker worker;
    worker.m_bChecksums = checksums;
    // Digests are a snapshot's: the walk with digests is the snapshot walk.
    CJobRunner(worker).Run(checksums ? OP_SCAN_SNAPSHOT : OP_SCAN_SOURCE, CString::FromFileName(parsed->operands[0]));
    const CItemTable& table = checksums ? worker.m_SnapshotItems : worker.m_SourceItems;
    COutput out;
    out.Table(table);
    out.Line(WithNumber("Найдено объектов: ", table.GetSize()));
    out.Flush();
    ExitWithoutTeardown(0);
}

// tarvik-cli scan [--checksums] FOLDER: walk a folder and print its table.

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"

int RunScanCommand(const Arguments& args)
{
    bool checksums = false;
    const std::string* folder = nullptr;
    for (const std::string& arg : args) {
        if (arg == "--checksums" && !folder)
            checksums = true;
        else if (!folder && !arg.starts_with("--"))
            folder = &arg;
        else
            return UsageError("scan: unexpected argument \"" + arg + "\"");
    }
    if (!folder)
        return UsageError("scan: no FOLDER given");

    CWorker worker;
    worker.m_bChecksums = checksums;
    // Digests are a snapshot's: the walk with digests is the snapshot walk.
    CJobRunner(worker).Run(checksums ? OP_SCAN_SNAPSHOT : OP_SCAN_SOURCE, CString::FromFileName(*folder));
    const CItemTable& table = checksums ? worker.m_SnapshotItems : worker.m_SourceItems;
    COutput out;
    out.Table(table);
    out.Line(WithNumber("Найдено объектов: ", table.GetSize()));
    return 0;
}

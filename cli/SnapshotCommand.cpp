// tarvik-cli snapshot [--no-checksums] FOLDER FILE.fsi: walk a folder with
// digests (OP_SCAN_SNAPSHOT) and save it as a snapshot file (OP_SAVE_SNAPSHOT).

#include <ctime>

#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "cli/TimeSpan.h"
#include "engine/platform/FileSystem.h"

int RunSnapshotCommand(const Arguments& args)
{
    const auto parsed =
        ParseCommandArguments({"snapshot", {"--no-checksums"}, 2, 2, "FOLDER and FILE.fsi are needed"}, args);
    if (!parsed)
        return EXIT_USAGE;
    const bool checksums = !parsed->Has("--no-checksums");
    const CString folder = CString::FromFileName(parsed->operands[0]);
    const CString file = CString::FromFileName(parsed->operands[1]);
    // A snapshot of nothing would make a later comparison copy everything.
    if (!IsFolder(folder)) {
        PrintError("snapshot: \"" + Escaped(folder) + "\" is not a folder");
        return 1;
    }

    CWorker worker;
    worker.m_bChecksums = checksums;
    const std::time_t start = std::time(nullptr);
    CJobRunner(worker).Run(OP_SCAN_SNAPSHOT, folder);
    {
        COutput out;
        out.Line("Снимок сделан за: " + FormatTimeSpan(std::time(nullptr) - start));
        out.Line(WithNumber("Найдено объектов: ", worker.GetCount(0)));
    }
    CJobRunner(worker).Run(OP_SAVE_SNAPSHOT, file);
    return ReportSave(worker, file) ? 0 : 1;
}

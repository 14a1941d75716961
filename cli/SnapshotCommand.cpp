// tarvik-cli snapshot [--no-checksums] FOLDER FILE.fsi: walk a folder with
// digests (OP_SCAN_SNAPSHOT) and save it as a snapshot file (OP_SAVE_SNAPSHOT).

#include <ctime>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "cli/TimeSpan.h"
#include "engine/platform/FileSystem.h"

int RunSnapshotCommand(const Arguments& args)
{
    bool checksums = true;
    std::vector<const std::string*> operands;
    for (const std::string& arg : args) {
        if (arg == "--no-checksums" && operands.empty())
            checksums = false;
        else if (operands.size() < 2 && !arg.starts_with("--"))
            operands.push_back(&arg);
        else
            return UsageError("snapshot: unexpected argument \"" + arg + "\"");
    }
    if (operands.size() != 2)
        return UsageError("snapshot: FOLDER and FILE.fsi are needed");
    const CString folder = CString::FromFileName(*operands[0]);
    const CString file = CString::FromFileName(*operands[1]);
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

// tarvik-cli show [--entries] FILE.fsi: load a snapshot file
// (OP_LOAD_SNAPSHOT) and print its summary, with --entries its table first.

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"

int RunShowCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments({"show", {"--entries"}, {}, 1, 1, "no FILE.fsi given"}, args);
    if (!parsed)
        return EXIT_USAGE;
    const bool entries = parsed->Has("--entries");
    const CString file = AbsolutePath(parsed->operands[0]);

    CWorker worker;
    CJobRunner(worker).Run(OP_LOAD_SNAPSHOT, file);
    if (!worker.State().m_SnapshotFile.m_bOpened) {
        ReportLoad(worker, file);
        return 1;
    }
    {
        COutput out;
        if (entries)
            out.Table(worker.State().m_SnapshotItems);
        out.Line(WithNumber("Загружено объектов: ", worker.GetCount(0), "; из них папок: ") +
                 WithNumber("", worker.GetCount(1), "; файлов:") + WithNumber("", worker.GetCount(2), ";"));
        if (const int withoutDigest = worker.GetCount(8); withoutDigest > 0)
            out.Line(WithNumber("Файлов без контрольной суммы: ", withoutDigest, ";"));
        // As the window logs it, backslashes kept; control characters escaped.
        out.Line("Бывшее расположение папки: " + Printable(worker.GetSnapshotPath().Str()));
    }
    return ReportLoad(worker, file) ? 0 : 1;
}

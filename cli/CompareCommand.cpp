// tarvik-cli compare FILE.fsi [SOURCE]: load a snapshot, scan the source
// (by default the snapshot's root) and print what must be copied and deleted.

#include <optional>

#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ComparePipeline.h"

namespace {

void PrintResults(const CWorker& worker)
{
    const int copies = worker.GetCount(6);
    const int deletions = worker.GetCount(7);
    COutput out;
    out.Line(WithNumber("Измененных файлов: ", copies + deletions));
    out.Line(WithNumber("Необходимо скопировать: ", copies));
    out.Line(WithNumber("Необходимо удалить: ", deletions));
    out.Line(WithNumber("Необходимо скопировать: ", copies));
    for (const int index : worker.m_CopyList)
        out.Line(Escaped(worker.m_SourceItems[index].PathView()));
    out.Line(WithNumber("Необходимо удалить: ", deletions));
    for (const int index : worker.m_DeleteList)
        out.Line(Escaped(worker.m_SnapshotItems[index].PathView()));
}

}  // namespace

int RunCompareCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments({"compare", {}, 1, 2, "no FILE.fsi given"}, args);
    if (!parsed)
        return EXIT_USAGE;
    const std::vector<std::string>& operands = parsed->operands;

    // Never destroyed: freeing the entries of two large tables one by one
    // takes a noticeable part of the run, and the process ends with the command.
    static CWorker& worker = *new CWorker;
    std::optional<CString> source;
    if (operands.size() == 2)
        source = CString::FromFileName(operands[1]);
    if (!RunComparePipeline(worker, CString::FromFileName(operands[0]), source))
        return 1;
    PrintResults(worker);
    return 0;
}

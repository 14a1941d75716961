// tarvik-cli compare [OPTIONS] FILE.fsi [SOURCE]: load a snapshot, scan the
// source (by default the snapshot's root) and print what must be copied,
// deleted and moved, then the comparison's warnings.

#include <cstdio>
#include <optional>
#include <string>

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ComparePipeline.h"
#include "cli/ExclusionLines.h"
#include "cli/TimeHintLines.h"
#include "cli/Outcome.h"
#include "cli/ReceiptLines.h"

namespace {

constexpr std::string_view kTransfer = "--transfer";

// A file whose mode alone changed travels without content: its line says so
// after a TAB (a TAB in a name is escaped).
std::string CopyListLine(const CAttributes& item)
{
    std::string line = Escaped(item.PathView());
    if (item.m_bChanged == CHANGED_MODE) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "\tmode %04o", static_cast<unsigned>(item.m_nMode & MODE_BITS));
        line += mode;
    }
    return line;
}

void PrintResults(const CWorker& worker, const CString& snapshot, const CString& source)
{
    const int copies = worker.GetCount(6);
    const int deletions = worker.GetCount(7);
    const int moves = static_cast<int>(worker.State().m_Moves.size());
    COutput out;
    out.Line(WithNumber("Измененных файлов: ", copies + deletions + moves));
    out.Line(WithNumber("Необходимо скопировать: ", copies));
    out.Line(WithNumber("Необходимо удалить: ", deletions));
    if (moves > 0)
        out.Line(WithNumber("Необходимо переместить: ", moves));
    out.Line(WithNumber("Необходимо скопировать: ", copies));
    for (const int index : worker.State().m_CopyList)
        out.Line(CopyListLine(worker.State().m_SourceItems[index]));
    out.Line(WithNumber("Необходимо удалить: ", deletions));
    for (const int index : worker.State().m_DeleteList)
        out.Line(Escaped(worker.State().m_SnapshotItems[index].PathView()));
    if (moves > 0) {
        out.Line(WithNumber("Необходимо переместить: ", moves));
        for (const EntryMove& move : worker.State().m_Moves)
            out.Line(Escaped(worker.State().m_SnapshotItems[move.snapshot].PathView()) + " -> " +
                     Escaped(worker.State().m_SourceItems[move.source].PathView()));
    }
    PrintWarnings(out, worker);
    PrintExclusionLines(out, worker.State().m_Source, &worker.State().m_Snapshot);
    PrintTimeHintLines(out, worker.State());
    if (copies + deletions + moves == 0)
        out.Line("Next: nothing to do; the target is in step with the source.");
    else
        out.Line("Next: tarvik-cli copy --update-snapshot " + ShellQuoted(snapshot.Str()) + " " + ShellQuoted(source.Str()) +
                 " TRANSFER");
}

}  // namespace

int RunCompareCommand(const Arguments& args)
{
    std::vector<std::string_view> texts = EXCLUSION_OPTIONS;
    texts.push_back(kTransfer);
    const auto parsed =
        ParseCommandArguments({"compare", CompareFlags({}), {DIGEST_THREADS_OPTION, MODIFY_WINDOW_OPTION, TIME_SHIFT_OPTION},
                               1, 2, "no FILE.fsi given", texts},
                              args);
    if (!parsed)
        return EXIT_USAGE;
    const std::vector<std::string>& operands = parsed->operands;

    // Never destroyed: freeing the entries of two large tables one by one
    // takes a noticeable part of the run, and the process ends with the command.
    static CWorker& worker = *new CWorker;
    if (!ApplyWalkOptions(*parsed, worker, true))
        return EXIT_PROBLEMS;
    std::optional<CString> source;
    if (operands.size() == 2)
        source = AbsolutePath(operands[1]);
    const CString snapshot = AbsolutePath(operands[0]);
    if (const int code = RunComparePipeline(worker, snapshot, source))
        return code;
    PrintResults(worker, snapshot, source.value_or(worker.GetSnapshotPath()));
    for (const auto& [option, value] : parsed->texts) {
        if (option == kTransfer) {
            COutput out;
            PrintReceipt(out, AbsolutePath(value));
        }
    }
    return worker.State().m_Warnings.IsEmpty() ? EXIT_DONE : EXIT_PROBLEMS;
}

#include "cli/Outcome.h"

#include "transfer/ReservedNames.h"

void PrintWarnings(COutput& out, const CWorker& worker)
{
    if (worker.m_Warnings.IsEmpty())
        return;
    out.Line(WithNumber("Количество предупреждений: ", worker.m_Warnings.GetSize()));
    for (const CString& line : worker.m_Warnings)
        out.Line(Printable(line.Str()));
}

void PrintRefusal(const CWorker& worker)
{
    for (const CString& line : worker.m_Errors)
        PrintError("refused: " + Printable(line.Str()));
}

void PrintCopyReport(COutput& out, const TransferOutcome& outcome, const CWorker& worker)
{
    for (const CopyReportLine& line : CopyReportLines(outcome, worker.m_Errors))
        out.Line(Printable(line.text.Str()));
    PrintWarnings(out, worker);
}

std::string UpdateBlockText(UpdateBlock block)
{
    switch (block) {
    case UpdateBlock::None: return {};
    case UpdateBlock::Refused: return "the copy was refused";
    case UpdateBlock::Stopped: return "the copy was interrupted";
    case UpdateBlock::Errors: return "the copy had error lines";
    case UpdateBlock::Warnings: return "the comparison had warnings";
    case UpdateBlock::NoDeletionScript:
        return "deletions are pending and no deletion script was written (--no-delete-script)";
    case UpdateBlock::MostDeleted: return "it would delete more than half of the snapshot's entries";
    case UpdateBlock::NothingChanged: return "nothing was copied or deleted";
    }
    return {};
}

void PrintDeletionNotes(COutput& out, const TransferOutcome& outcome, const CWorker& worker, const CString& source)
{
    if (outcome.end == CopyEnd::OnlyDeletions && !outcome.deleteScript)
        out.Line(WithNumber("Nothing to copy; no deletion script was written (--no-delete-script): ", outcome.deletions,
                            " entries stay on the target."));
    else if (outcome.end == CopyEnd::OnlyDeletions && outcome.scriptDeletions > 0)
        out.Line(WithNumber("Nothing to copy; the deletion script deletes ", outcome.scriptDeletions, " entries."));
    if (outcome.mostDeleted)
        out.Line(WithNumber("Warning: the deletion script deletes ", outcome.deletions, " of the snapshot's ") +
                 WithNumber("", worker.m_SnapshotItems.GetSize(), " entries. Check that \"") + Printable(source) +
                 "\" is the right folder before you apply the transfer; if so, run copy again with --max-delete=N.");
}

namespace {

// How the transfer is applied on the target computer.
constexpr const char* kApplyWhy = " (it checks the transfer first and keeps what changed on the target)";

std::string ApplyLine(const TransferOutcome& outcome)
{
    const std::string transfer = ShellQuoted(outcome.transfer.Str());
    const std::string content = ShellQuoted((outcome.transfer + u"/.").Str());
    const bool script = outcome.deleteScript;
    switch (outcome.apply) {
    case ApplyTarget::None: break;
    case ApplyTarget::Unknown: {
        const std::string put = "cp -a " + content + " TARGET/";
        return "on the target computer run: tarvik-cli apply " + transfer + " TARGET" + kApplyWhy + ", or by hand: " +
               (script ? put + " && sh TARGET/RemoveFiles.sh" : put) + ", TARGET being the target folder";
    }
    case ApplyTarget::Posix: {
        const CString& folder = outcome.target;
        const std::string put = "cp -a " + content + " " + ShellQuoted((folder + u"/").Str());
        return "on the target computer run: tarvik-cli apply " + transfer + " " + ShellQuoted(folder.Str()) + kApplyWhy +
               ", or by hand: " + (script ? put + " && sh " + ShellQuoted((folder + u"/RemoveFiles.sh").Str()) : put);
    }
    case ApplyTarget::Windows: {
        const std::string put = "on the target computer copy the content of \"" + Printable(outcome.transfer) +
                                "\" into \"" + Printable(outcome.target) + "\"";
        return script ? put + ", then run RemoveFiles.bat there" : put;
    }
    }
    return {};
}

std::string TargetOperand(const TransferOutcome& outcome)
{
    return outcome.apply == ApplyTarget::Posix ? ShellQuoted(outcome.target.Str()) : "TARGET";
}

}  // namespace

void PrintNextStep(COutput& out, const TransferOutcome& outcome)
{
    switch (outcome.end) {
    case CopyEnd::Refused: return;
    case CopyEnd::Stopped:
        out.Line("Interrupted: the transfer is incomplete and holds back its deletions; run copy again.");
        return;
    case CopyEnd::NothingToDo: out.Line("Next: nothing to do; the target is in step with the source."); break;
    case CopyEnd::WithErrors:
    case CopyEnd::OnlyDeletions:
    case CopyEnd::Copied:
        if (outcome.mayBeIncomplete)
            out.Line("The transfer is usable but may be incomplete. Next: " + ApplyLine(outcome) +
                     "; then mend what the lines above name and run compare and copy again.");
        else
            out.Line("Next: " + ApplyLine(outcome) + ".");
        break;
    }
    // The manifest travels with the files; only the scripts would remove it.
    if (!outcome.deleteScript)
        out.Line("No deletion script was written: after copying the transfer by hand, delete " +
                 Printable(MANIFEST_NAME) + " from the target folder, or apply the transfer with: tarvik-cli apply " +
                 ShellQuoted(outcome.transfer.Str()) + " " + TargetOperand(outcome));
}

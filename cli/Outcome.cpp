/*
 * Turns the result of a copy into the lines the user reads: warnings, reasons for a refusal, notes
 * on deletions and the commands to run next. The facts come from TransferOutcome and the worker's
 * state, which are only read here. Small helpers build pieces of sentences and shell commands, and
 * the Print functions join them and write them out, refusals through PrintError and the rest
 * through COutput. Paths inside a command meant for a POSIX shell go through ShellQuoted, text
 * meant only for reading through Printable.
 */
#include "cli/Outcome.h"

#include "engine/ReservedNames.h"
#include "store/SnapshotNames.h"
#include "transfer/AppliedMark.h"

void PrintWarnings(COutput& out, const CWorker& worker)
{
    if (worker.State().m_Warnings.IsEmpty())
        return;
    out.Line(WithNumber("Количество предупреждений: ", worker.State().m_Warnings.GetSize()));
    for (const CString& line : worker.State().m_Warnings)
        out.Line(Printable(line.Str()));
}

// Prints the worker's error lines and, where it helps, the way out of a pending transfer.
void PrintRefusal(const CWorker& worker)
{
    for (const CString& line : worker.State().m_Errors)
        PrintError("refused: " + Printable(line.Str()));
    const CString& transfer = worker.GetPath();
    // The folder's state is looked up afresh rather than read from the error lines, so the hint
    // also appears when the refusal had another reason. With --replace-transfer given it would be
    // pointless and is left out.
    if (!worker.Options().m_bReplaceTransfer && FindTransferFolderState(transfer) == TransferFolderState::Pending)
        PrintError("the transfer in " + ShellQuoted(transfer.Str()) +
                   " was not applied: apply it on the target computer first (tarvik-cli apply marks it as applied; "
                   "after cp -a and sh RemoveFiles.sh run: touch " +
                   ShellQuoted((transfer + u"/" + APPLIED_MARK_NAME).Str()) +
                   "), or give --replace-transfer, which deletes it");
}

// The report lines come first and the warnings last, in the order in which CopyReportLines and the
// worker hold them.
void PrintCopyReport(COutput& out, const TransferOutcome& outcome, const CWorker& worker)
{
    for (const CopyReportLine& line : CopyReportLines(outcome, worker.State().m_Errors))
        out.Line(Printable(line.text.Str()));
    PrintWarnings(out, worker);
}

// Gives a clause without capital or full stop, for the caller to set into a sentence of its own;
// an empty string means that nothing blocks the update.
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
    case UpdateBlock::EarlierReplaced:
        return "the earlier transfer in this folder was deleted before it was applied, and the snapshot may count on it";
    case UpdateBlock::NothingChanged: return "nothing was copied or deleted";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks its text.
    return {};
}

void PrintDeletionNotes(COutput& out, const TransferOutcome& outcome, const CWorker& worker, const CString& source)
{
    // These two lines exclude each other, and neither appears when a script exists but
    // scriptDeletions is 0. The notes on moves and on the large deletion below are independent of
    // them and may follow either.
    if (outcome.end == CopyEnd::OnlyDeletions && !outcome.deleteScript)
        out.Line(WithNumber("Nothing to copy; no deletion script was written (--no-delete-script): ", outcome.deletions,
                            " entries stay on the target."));
    else if (outcome.end == CopyEnd::OnlyDeletions && outcome.scriptDeletions > 0)
        out.Line(WithNumber("Nothing to copy; the deletion script deletes ", outcome.scriptDeletions, " entries."));
    if (outcome.moves > 0)
        out.Line(WithNumber("Moves on the target (no content travels): ", outcome.moves));
    // WithNumber takes one number a call, so two calls make the sentence: with 600 deletions and
    // 1000 snapshot items it says that the script deletes 600 of the snapshot's 1000 entries.
    if (outcome.mostDeleted)
        out.Line(WithNumber("Warning: the deletion script deletes ", outcome.deletions, " of the snapshot's ") +
                 WithNumber("", worker.State().m_SnapshotItems.GetSize(), " entries. Check that \"") + Printable(source) +
                 "\" is the right folder before you apply the transfer; if so, run copy again with --max-delete=N.");
}

namespace {

// How the transfer is applied on the target computer.
constexpr const char* kApplyWhy = " (it checks the transfer first and keeps what changed on the target)";

// By hand on a POSIX target: the content over the target, the deletion
// script there, and the transfer folder marked as applied, as apply marks it.
// The archive of a one-file transfer unpacked over the target, its parts joined in order.
std::string Unpack(const TransferOutcome& outcome, const std::string& target)
{
    // Ends in the f option, so the next word must be the archive: a file name for a single
    // archive, or "-" for standard input when parts are joined.
    const std::string tar = outcome.compressed ? "tar --zstd -xpf " : "tar -xpf ";
    const auto inTransfer = [&](const CString& name) { return ShellQuoted((outcome.transfer + u"/" + name).Str()); };
    // Expects at least one archive name; ByHand, its caller, takes the cp way when there is none.
    if (outcome.archive.size() == 1)
        return tar + inTransfer(outcome.archive.front()) + " -C " + target;
    // The parts are slices of one byte stream, so they must be joined in the order of the list.
    // Quoting aside, two parts give: cat T/Transfer.tar.000 T/Transfer.tar.001 | tar -xpf - -C
    // TARGET/
    std::string cat = "cat";
    for (const CString& part : outcome.archive)
        cat += " " + inTransfer(part);
    return cat + " | " + tar + "- -C " + target;
}

// Expects `target` and `script` ready for the shell, already quoted or as the placeholder TARGET,
// and puts them in unchanged.
std::string ByHand(const TransferOutcome& outcome, const std::string& target, const std::string& script)
{
    // The "/." makes cp take the folder's content, hidden files included, instead of the folder
    // itself. With an archive the script lies beside it and not in it, so it is copied separately.
    const std::string put =
        outcome.archive.empty()
            ? "cp -a " + ShellQuoted((outcome.transfer + u"/.").Str()) + " " + target
            : Unpack(outcome, target) + " && cp " + ShellQuoted((outcome.transfer + u"/RemoveFiles.sh").Str()) + " " +
                  target;
    // Joined with &&, so the mark is made only when the steps before it succeeded; a failed copy
    // or script leaves the transfer unmarked.
    const std::string mark = " && touch " + ShellQuoted((outcome.transfer + u"/" + APPLIED_MARK_NAME).Str());
    return (outcome.deleteScript ? put + " && sh " + script : put) + mark;
}

// Returns a clause that starts in lower case and has no full stop, since PrintNextStep sets it
// after "Next: " or in mid-sentence.
std::string ApplyLine(const TransferOutcome& outcome)
{
    const std::string run = "on the target computer run: tarvik-cli apply " + ShellQuoted(outcome.transfer.Str()) + " ";
    switch (outcome.apply) {
    case ApplyTarget::None: break;
    // Without a known target path the word TARGET stands in the commands, and the closing words
    // explain it.
    case ApplyTarget::Unknown:
        return run + "TARGET" + kApplyWhy + ", or by hand: " + ByHand(outcome, "TARGET/", "TARGET/RemoveFiles.sh") +
               ", TARGET being the target folder";
    // The folder and the name behind it are quoted together, so each path stays one shell word.
    case ApplyTarget::Posix: {
        const CString& folder = outcome.target;
        return run + ShellQuoted(folder.Str()) + kApplyWhy + ", or by hand: " +
               ByHand(outcome, ShellQuoted((folder + u"/").Str()), ShellQuoted((folder + u"/RemoveFiles.sh").Str()));
    }
    // Described in words rather than as a POSIX command line, so the paths use Printable between
    // double quotes, and the prepared `run` text is not used.
    case ApplyTarget::Windows: {
        const std::string put =
            outcome.archive.empty()
                ? "on the target computer copy the content of \"" + Printable(outcome.transfer) + "\" into \"" +
                      Printable(outcome.target) + "\""
                : "on the target computer unpack \"" + Printable(outcome.transfer) + "\\" +
                      Printable(outcome.archive.front()) + "\" into \"" + Printable(outcome.target) +
                      "\" (tar -xf, built into Windows 10 and later; parts joined first with copy /b) and copy "
                      "RemoveFiles.bat there";
        const std::string mark = ", and then make an empty file " + Printable(APPLIED_MARK_NAME) + " in \"" +
                                 Printable(outcome.transfer) + "\" (the transfer is then known as applied)";
        return (outcome.deleteScript ? put + ", then run RemoveFiles.bat there" : put) + mark;
    }
    }
    return {};
}

// Only a POSIX target gives a path that can be pasted into the command; otherwise the placeholder
// is used.
std::string TargetOperand(const TransferOutcome& outcome)
{
    return outcome.apply == ApplyTarget::Posix ? ShellQuoted(outcome.target.Str()) : "TARGET";
}

}  // namespace

namespace {

// The snapshot was updated by an earlier copy: the target is in step only
// once that transfer is applied, and a replaced one never will be.
void PrintEarlierTransfer(COutput& out, const TransferOutcome& outcome)
{
    if (outcome.earlier != EarlierTransfer::Replaced)
        return;
    const CString& snapshot = outcome.snapshotFile;
    // The "--" ends mv's options, so a snapshot name that begins with a dash is not taken for one.
    out.Line("The earlier transfer in " + ShellQuoted(outcome.transfer.Str()) +
             " was deleted before it was applied (--replace-transfer). If the snapshot was updated for it, the target "
             "misses its changes and this transfer does not bring them: put the snapshot's backup back with: mv -- " +
             ShellQuoted(SnapshotBackupName(snapshot).Str()) + " " + ShellQuoted(snapshot.Str()) +
             ", then run copy again.");
}

// The medium cannot hold everything: a copy by hand is not exact.
void PrintApplyOnly(COutput& out, const TransferOutcome& outcome)
{
    if (outcome.applyOnly > 0)
        out.Line(WithNumber("Only apply restores ", outcome.applyOnly,
                            " entries of this transfer exactly: the medium holds no links, modes or exact times for "
                            "them, or holds them in parts; a copy by hand leaves them as the medium holds them."));
}

}  // namespace

// The note on a replaced earlier transfer comes before the switch, so it is printed even for a
// refused copy. After that, a case that returns ends the output, while one that breaks goes on to
// the closing notes.
void PrintNextStep(COutput& out, const TransferOutcome& outcome)
{
    PrintEarlierTransfer(out, outcome);
    switch (outcome.end) {
    case CopyEnd::Refused: return;
    case CopyEnd::Stopped:
        // No apply target means that nothing arrived, so there is nothing to place and only
        // another run helps.
        if (outcome.apply == ApplyTarget::None)
            out.Line("Interrupted: the transfer is incomplete and nothing was carried; run copy again.");
        else
            out.Line("Interrupted: the transfer is incomplete and holds back its deletions. Run copy again into the "
                     "same folder, which replaces it; or, to place what arrived without deleting anything, " +
                     ApplyLine(outcome) + ".");
        return;
    case CopyEnd::NothingToDo:
        if (outcome.earlier == EarlierTransfer::None)
            out.Line("Next: nothing to do; the target is in step with the source.");
        else
            out.Line("Next: nothing new to copy. The snapshot was updated by an earlier copy, so the target is in step "
                     "with the source once that transfer is applied: apply it on the target computer if that is not "
                     "done yet.");
        break;
    case CopyEnd::WithErrors:
    case CopyEnd::OnlyDeletions:
    case CopyEnd::Copied:
        // Three ends share this branch: the flag decides the wording, not which of them it was.
        if (outcome.mayBeIncomplete)
            out.Line("The transfer is usable but may be incomplete. Next: " + ApplyLine(outcome) +
                     "; then mend what the lines above name and run compare and copy again.");
        else
            out.Line("Next: " + ApplyLine(outcome) + ".");
        break;
    }
    // Refused and stopped copies have returned by now, so these notes concern only copies that ran
    // to their end.
    PrintApplyOnly(out, outcome);
    // The manifest travels with the files; only the scripts would remove it.
    if (!outcome.deleteScript)
        out.Line("No deletion script was written: after copying the transfer by hand, delete " +
                 Printable(MANIFEST_NAME) + " from the target folder, or apply the transfer with: tarvik-cli apply " +
                 ShellQuoted(outcome.transfer.Str()) + " " + TargetOperand(outcome));
}

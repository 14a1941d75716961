// tarvik-cli copy [OPTIONS] FILE.fsi SOURCE DEST
// Load, scan and compare as `compare` does, copy the new and changed files
// into DEST with the deletion scripts beside them, print the outcome as the
// main window logs it with what to do next, and on request bring the
// snapshot file up to date.

#include <optional>
#include <string>

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ComparePipeline.h"
#include "cli/JobRunner.h"
#include "cli/Outcome.h"
#include "cli/SnapshotUpdateStep.h"
#include "cli/StopSignals.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "transfer/AppliedMark.h"
#include "transfer/ReservedNames.h"
#include "transfer/TransferChecks.h"

namespace {

constexpr NumberOption kMaxDelete{"--max-delete"};
constexpr std::string_view kUpdateSnapshot = "--update-snapshot";
constexpr std::string_view kReplaceTransfer = "--replace-transfer";

struct CopyRequest {
    CString snapshot;
    CString source;
    CString destination;
    bool update = false;
    std::optional<unsigned> maxDelete;
};

// The update is checked before anything runs: a snapshot that cannot be
// updated is better known before the copy than after it.
bool CanUpdate(const CString& snapshot)
{
    if (const int error = CheckSnapshotCreatable(SnapshotUpdateName(snapshot))) {
        PrintFileError("refused: --update-snapshot cannot write beside the snapshot", snapshot, error);
        return false;
    }
    return true;
}

// The lines of the main window's log, then the comparison's warnings.
// A stopped copy counts what arrived but is never called complete.
void PrintCopyLines(COutput& out, const CWorker& worker, bool stopped)
{
    const int errors = worker.m_Errors.GetSize();
    const int copied = worker.GetCount(9);
    if (errors == 0) {
        if (copied > 0)
            out.Line(WithNumber(stopped ? "Скопировано файлов: " : "Копирование успешно завершено. Скопировано файлов: ",
                                copied));
    } else {
        out.Line("Во время копирования возникли проблеммы.");
        if (copied > 0)
            out.Line(WithNumber("Скопировано файлов: ", copied));
        out.Line(WithNumber("Количество ошибок: ", errors));
        for (const CString& line : worker.m_Errors)
            out.Line(Printable(line.Str()));
    }
    PrintWarnings(out, worker);
}

// How the transfer is applied on the target computer.
constexpr const char* kApplyWhy = " (it checks the transfer first and keeps what changed on the target)";

// By hand on a POSIX target: the content over the target, the deletion
// script there, and the transfer folder marked as applied, as apply marks it.
std::string ByHand(const CWorker& worker, const CopyRequest& request, const std::string& target,
                   const std::string& script)
{
    const std::string put = "cp -a " + ShellQuoted((request.destination + u"/.").Str()) + " " + target;
    const std::string mark = " && touch " + ShellQuoted((request.destination + u"/" + APPLIED_MARK_NAME).Str());
    return (worker.m_bDeleteScript ? put + " && sh " + script : put) + mark;
}

std::string ApplyLine(const CWorker& worker, const CopyRequest& request)
{
    const CString folder = worker.GetSnapshotPath();
    const std::string transfer = ShellQuoted(request.destination.Str());
    // An updated snapshot holds the source's folder, not the target's.
    if (folder == request.source)
        return "on the target computer run: tarvik-cli apply " + transfer + " TARGET" + kApplyWhy + ", or by hand: " +
               ByHand(worker, request, "TARGET/", "TARGET/RemoveFiles.sh") + ", TARGET being the target folder";
    if (folder.Str().starts_with(u"/"))
        return "on the target computer run: tarvik-cli apply " + transfer + " " + ShellQuoted(folder.Str()) + kApplyWhy +
               ", or by hand: " +
               ByHand(worker, request, ShellQuoted((folder + u"/").Str()),
                      ShellQuoted((folder + u"/RemoveFiles.sh").Str()));
    const std::string put = "on the target computer copy the content of \"" + Printable(request.destination) +
                            "\" into \"" + Printable(folder) + "\"";
    const std::string mark = ", and then make an empty file " + Printable(APPLIED_MARK_NAME) + " in \"" +
                             Printable(request.destination) + "\" (the transfer is then known as applied)";
    return (worker.m_bDeleteScript ? put + ", then run RemoveFiles.bat there" : put) + mark;
}

// A transfer that only deletes, and one that deletes most of the target.
void PrintDeletionNotes(COutput& out, const CWorker& worker, const TransferFacts& facts, const CopyRequest& request)
{
    // An incomplete copy says in its error lines that the script deletes nothing.
    if (worker.m_CopyList.IsEmpty() && facts.deletions > 0 && !facts.deleteScript)
        out.Line(WithNumber("Nothing to copy; no deletion script was written (--no-delete-script): ", facts.deletions,
                            " entries stay on the target."));
    else if (worker.m_CopyList.IsEmpty() && facts.deletions > 0 && worker.m_bTransferComplete)
        out.Line(WithNumber("Nothing to copy; the deletion script deletes ", facts.deletions, " entries."));
    if (facts.mostDeleted)
        out.Line(WithNumber("Warning: the deletion script deletes ", facts.deletions, " of the snapshot's ") +
                 WithNumber("", worker.m_SnapshotItems.GetSize(), " entries. Check that \"") + Printable(request.source) +
                 "\" is the right folder before you apply the transfer; if so, run copy again with --max-delete=N.");
}

void PrintUpdateLine(COutput& out, const CopyRequest& request, const std::string& noUpdate, bool updated, bool changed)
{
    if (updated)
        out.Line("Snapshot \"" + Printable(request.snapshot) + "\" updated; the previous one is kept as \"" +
                 Printable(SnapshotBackupName(request.snapshot)) + "\" (move it back if you do not apply the transfer).");
    else if (request.update && !noUpdate.empty())
        out.Line("Snapshot not updated: " + noUpdate + ".");
    else if (!request.update && changed)
        out.Line("The snapshot was not updated (no --update-snapshot): the next compare lists these changes again.");
}

// The closing line: what to do next.
void PrintNextStep(COutput& out, const CWorker& worker, const TransferFacts& facts, const CopyRequest& request)
{
    if (facts.stopped)
        out.Line("Interrupted: the transfer is incomplete and holds back its deletions; run copy again.");
    else if (worker.GetCount(9) == 0 && facts.deletions == 0 && worker.m_Errors.IsEmpty())
        out.Line("Next: nothing to do; the target is in step with the source.");
    else if (!worker.m_Errors.IsEmpty() || !worker.m_Warnings.IsEmpty())
        out.Line("The transfer is usable but may be incomplete. Next: " + ApplyLine(worker, request) +
                 "; then mend what the lines above name and run compare and copy again.");
    else
        out.Line("Next: " + ApplyLine(worker, request) + ".");
    // The manifest travels with the files; only the scripts would remove it.
    if (!facts.deleteScript && !facts.stopped)
        out.Line("No deletion script was written: after copying the transfer by hand, delete " +
                 Printable(MANIFEST_NAME) + " from the target folder, or apply the transfer with: tarvik-cli apply " +
                 ShellQuoted(request.destination.Str()) + " " + ShellQuoted(worker.GetSnapshotPath().Str()));
}

int ExitCode(const CWorker& worker, const TransferFacts& facts, bool updateFailed)
{
    if (facts.stopped)
        return EXIT_INTERRUPTED;
    const bool problems = !worker.m_Errors.IsEmpty() || !worker.m_Warnings.IsEmpty() || updateFailed || facts.mostDeleted;
    return problems ? EXIT_PROBLEMS : EXIT_DONE;
}

int RefuseOverLimit(int deletions, unsigned limit)
{
    PrintError(WithNumber("refused: the copy would delete ", deletions, " entries, more than --max-delete=") +
               std::to_string(limit) + " allows; nothing was copied");
    return EXIT_REFUSED;
}

int RefuseCopy(const CWorker& worker, const CopyRequest& request)
{
    for (const CString& line : worker.m_Errors)
        PrintError("refused: " + Printable(line.Str()));
    if (!worker.m_bReplaceTransfer && FindTransferFolderState(request.destination) == TransferFolderState::Pending)
        PrintError("the transfer in " + ShellQuoted(request.destination.Str()) +
                   " was not applied: apply it on the target computer first (tarvik-cli apply marks it as applied; "
                   "after cp -a and sh RemoveFiles.sh run: touch " +
                   ShellQuoted((request.destination + u"/" + APPLIED_MARK_NAME).Str()) +
                   "), or give --replace-transfer, which deletes it");
    return EXIT_REFUSED;
}

int RunCopy(CWorker& worker, const CopyRequest& request)
{
    if (const int code = RunComparePipeline(worker, request.snapshot, request.source))
        return code;
    TransferFacts facts;
    facts.deleteScript = worker.m_bDeleteScript;
    facts.deletions = CountDeletedEntries(worker);
    facts.mostDeleted = !request.maxDelete && DeletesMostOfTheSnapshot(worker, facts.deletions);
    if (request.maxDelete && facts.deletions > static_cast<int64_t>(*request.maxDelete))
        return RefuseOverLimit(facts.deletions, *request.maxDelete);
    // The copy creates a missing destination itself, once it found nothing to refuse.
    CJobRunner(worker).Run(OP_COPY, request.destination, BytesToCopy(worker, 1));
    if (worker.m_bCopyRefused)
        return RefuseCopy(worker, request);
    facts.stopped = StopSignalled();

    COutput out;
    PrintCopyLines(out, worker, facts.stopped);
    const std::string noUpdate = UpdateBlockText(FindUpdateBlock(worker, facts));
    bool updated = false, updateFailed = false;
    if (request.update && noUpdate.empty()) {
        out.Flush();
        // The save runs to its end: a signal now leaves the outcome as it is.
        updated = UpdateSnapshot(worker, request.snapshot);
        updateFailed = !updated;
    }
    PrintDeletionNotes(out, worker, facts, request);
    const bool changed = worker.GetCount(9) > 0 || facts.deletions > 0;
    PrintUpdateLine(out, request, updateFailed ? "it could not be written" : noUpdate, updated, changed);
    PrintNextStep(out, worker, facts, request);
    return ExitCode(worker, facts, updateFailed);
}

}  // namespace

int RunCopyCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments(
        {"copy", CompareFlags({"--no-checksums", "--no-delete-script", kUpdateSnapshot, kReplaceTransfer}),
         {kMaxDelete, DIGEST_THREADS_OPTION}, 3, 3, "FILE.fsi, SOURCE and DEST are needed"},
        args);
    if (!parsed)
        return EXIT_USAGE;
    CopyRequest request;
    request.snapshot = FileThroughLinks(parsed->operands[0]);
    request.source = AbsolutePath(parsed->operands[1]);
    request.destination = AbsolutePath(parsed->operands[2]);
    request.update = parsed->Has(kUpdateSnapshot);
    request.maxDelete = parsed->Number(kMaxDelete.name);
    if (request.update && !CanUpdate(request.snapshot))
        return EXIT_REFUSED;

    CWorker worker;
    worker.m_bChecksums = !parsed->Has("--no-checksums");
    worker.m_bDeleteScript = !parsed->Has("--no-delete-script");
    worker.m_bReplaceTransfer = parsed->Has(kReplaceTransfer);
    ApplyDigestThreads(*parsed, worker);
    ApplyCompareOptions(*parsed, worker);
    return RunCopy(worker, request);
}

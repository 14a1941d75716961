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
#include "cli/DeletionCount.h"
#include "cli/JobRunner.h"
#include "cli/Outcome.h"
#include "cli/SnapshotUpdateStep.h"
#include "cli/StopSignals.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"

namespace {

constexpr std::string_view kMaxDelete = "--max-delete";
constexpr std::string_view kUpdateSnapshot = "--update-snapshot";

struct CopyRequest {
    CString snapshot;
    CString source;
    CString destination;
    bool update = false;
    std::optional<unsigned> maxDelete;
};

// The copy dialog creates a missing destination before the copy starts.
bool MakeDestination(const CString& folder)
{
    if (folder.IsEmpty() || PathFileExists(folder) || CreateDirectoryWithParents(folder) == ERROR_SUCCESS)
        return true;
    PrintFileError("cannot create destination folder", folder, GetLastError());
    return false;
}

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

uint64_t BytesToCopy(const CWorker& worker)
{
    uint64_t bytes = 0;
    for (const int index : worker.m_CopyList)
        bytes += worker.m_SourceItems[index].m_nSize;
    return bytes;
}

// The lines of the main window's log, then the comparison's warnings.
void PrintCopyLines(COutput& out, const CWorker& worker)
{
    const int errors = worker.m_Errors.GetSize();
    const int copied = worker.GetCount(9);
    if (errors == 0) {
        if (copied > 0)
            out.Line(WithNumber("Копирование успешно завершено. Скопировано файлов: ", copied));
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

// Many deletions mostly mean a wrong or empty source (an unmounted drive).
bool DeletesMostOfTheTarget(const CWorker& worker, int deletions, const CopyRequest& request)
{
    return !request.maxDelete && deletions > 0 && int64_t{deletions} * 2 > worker.m_SnapshotItems.GetSize();
}

// How the transfer is applied on the target computer.
std::string ApplyLine(const CWorker& worker, const CopyRequest& request)
{
    const CString target = worker.GetSnapshotPath();
    if (target.Str().starts_with(u"/"))
        return "on the target computer run: cp -a " + ShellQuoted((request.destination + u"/.").Str()) + " " +
               ShellQuoted((target + u"/").Str()) + " && sh " + ShellQuoted((target + u"/RemoveFiles.sh").Str());
    return "on the target computer copy the content of \"" + Printable(request.destination) + "\" into \"" +
           Printable(target) + "\", then run RemoveFiles.bat there";
}

void PrintNextSteps(COutput& out, const CWorker& worker, const CopyFacts& facts, const CopyRequest& request,
                    const std::string& noUpdate, bool updated)
{
    const bool changes = worker.GetCount(9) > 0 || facts.deletions > 0;
    if (worker.GetCount(9) == 0 && facts.deletions > 0)
        out.Line(WithNumber("Nothing to copy; the deletion script deletes ", facts.deletions, " entries."));
    if (facts.mostDeleted)
        out.Line(WithNumber("Warning: the deletion script deletes ", facts.deletions, " of the snapshot's ") +
                 WithNumber("", worker.m_SnapshotItems.GetSize(), " entries. Check that \"") + Printable(request.source) +
                 "\" is the right folder before you apply the transfer; if so, run copy again with --max-delete=N.");
    if (updated)
        out.Line("Snapshot \"" + Printable(request.snapshot) + "\" updated; the previous one is kept as \"" +
                 Printable(SnapshotBackupName(request.snapshot)) + "\" (move it back if you do not apply the transfer).");
    else if (request.update && !noUpdate.empty())
        out.Line("Snapshot not updated: " + noUpdate + ".");
    if (facts.interrupted) {
        out.Line("Interrupted: the transfer is incomplete and holds back its deletions; run copy again.");
        return;
    }
    if (!changes && worker.m_Errors.IsEmpty()) {
        out.Line("Next: nothing to do; the target is in step with the source.");
        return;
    }
    if (!worker.m_Errors.IsEmpty() || !worker.m_Warnings.IsEmpty())
        out.Line("The transfer is usable but incomplete. Next: " + ApplyLine(worker, request) +
                 "; then mend what the lines above name and run compare and copy again.");
    else
        out.Line("Next: " + ApplyLine(worker, request) + ".");
    if (!request.update)
        out.Line("The snapshot was not updated (no --update-snapshot): the next compare lists these changes again.");
}

int ExitCode(const CWorker& worker, const CopyFacts& facts, bool updateFailed)
{
    if (facts.interrupted)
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

int RefuseCopy(const CWorker& worker)
{
    for (const CString& line : worker.m_Errors)
        PrintError("refused: " + Printable(line.Str()));
    return EXIT_REFUSED;
}

int RunCopy(CWorker& worker, const CopyRequest& request)
{
    if (const int code = RunComparePipeline(worker, request.snapshot, request.source))
        return code;
    CopyFacts facts;
    facts.deleteScript = worker.m_bDeleteScript;
    facts.deletions = CountDeletedEntries(worker);
    facts.mostDeleted = DeletesMostOfTheTarget(worker, facts.deletions, request);
    if (request.maxDelete && facts.deletions > static_cast<int64_t>(*request.maxDelete))
        return RefuseOverLimit(facts.deletions, *request.maxDelete);
    if (!MakeDestination(request.destination))
        return EXIT_PROBLEMS;
    CJobRunner(worker).Run(OP_COPY, request.destination, BytesToCopy(worker));
    if (worker.m_bCopyRefused)
        return RefuseCopy(worker);
    facts.interrupted = StopSignalled();

    COutput out;
    PrintCopyLines(out, worker);
    const std::string noUpdate = WhyNoUpdate(worker, facts);
    bool updated = false, updateFailed = false;
    if (request.update && noUpdate.empty()) {
        out.Flush();
        updated = UpdateSnapshot(worker, request.snapshot);
        updateFailed = !updated;
        facts.interrupted = StopSignalled();
    }
    PrintNextSteps(out, worker, facts, request, updateFailed ? "it could not be written" : noUpdate, updated);
    return ExitCode(worker, facts, updateFailed);
}

}  // namespace

int RunCopyCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments(
        {"copy", CompareFlags({"--no-checksums", "--no-delete-script", kUpdateSnapshot}),
         {kMaxDelete, DIGEST_THREADS_OPTION}, 3, 3, "FILE.fsi, SOURCE and DEST are needed"},
        args);
    if (!parsed)
        return EXIT_USAGE;
    CopyRequest request;
    request.snapshot = AbsolutePath(parsed->operands[0]);
    request.source = AbsolutePath(parsed->operands[1]);
    request.destination = AbsolutePath(parsed->operands[2]);
    request.update = parsed->Has(kUpdateSnapshot);
    request.maxDelete = parsed->Number(kMaxDelete);
    if (request.update && !CanUpdate(request.snapshot))
        return EXIT_REFUSED;

    CWorker worker;
    worker.m_bChecksums = !parsed->Has("--no-checksums");
    worker.m_bDeleteScript = !parsed->Has("--no-delete-script");
    ApplyDigestThreads(*parsed, worker);
    ApplyCompareOptions(*parsed, worker);
    return RunCopy(worker, request);
}

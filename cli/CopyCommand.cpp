// tarvik-cli copy [OPTIONS] FILE.fsi SOURCE DEST
// Load, scan and compare as `compare` does, copy the new and changed files
// into DEST with the deletion scripts beside them, print the outcome as the
// main window logs it with what to do next, and on request bring the
// snapshot file up to date.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ComparePipeline.h"
#include "cli/ExclusionLines.h"
#include "cli/TimeHintLines.h"
#include "cli/JobRunner.h"
#include "cli/Outcome.h"
#include "cli/ReceiptLines.h"
#include "cli/SnapshotUpdateStep.h"
#include "cli/StopSignals.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "transfer/MediumCheck.h"
#include "transfer/TransferChecks.h"
#include "transfer/TransferOutcome.h"

namespace {

constexpr NumberOption kMaxDelete{"--max-delete"};
constexpr std::string_view kUpdateSnapshot = "--update-snapshot";
constexpr std::string_view kReplaceTransfer = "--replace-transfer";
constexpr std::string_view kOneFile = "--one-file";
constexpr std::string_view kCompress = "--compress";
constexpr std::string_view kCheckMedium = "--check-medium";
constexpr std::string_view kLimit = "--limit";

// --limit=SIZE (bytes, or with K, M, G or T: KiB ... TiB) or --limit=fill.
std::optional<CopyLimit> ParseLimit(std::string_view text)
{
    // The word is matched whole and in lower case before any number is tried.
    if (text == "fill")
        return CopyLimit{true, 0};
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Whatever follows the digits is the suffix: "K" for "64K", empty for "64", and "KB" for
    // "64KB", which is rejected for its length.
    const std::string_view suffix(end, static_cast<size_t>(text.data() + text.size() - end));
    static constexpr std::string_view kUnits = "KMGT";
    int shift = 0;
    // The place in kUnits gives the power of 1024: K is at 0 and shifts by 10, so 64K is 65536; T
    // is at 3 and shifts by 40. Lower-case letters are not found and fall to the rejection below.
    if (suffix.size() == 1 && kUnits.find(suffix.front()) != std::string_view::npos)
        shift = 10 * (static_cast<int>(kUnits.find(suffix.front())) + 1);
    else if (!suffix.empty())
        return std::nullopt;
    // Catches a missing number ("K"), one too large for 64 bits, and zero. The last test keeps the
    // shift from losing high bits: with T the most is 16777215, and 16777216T is rejected.
    if (error != std::errc() || end == text.data() || value == 0 || value > (UINT64_MAX >> shift))
        return std::nullopt;
    return CopyLimit{false, value << shift};
}

// What RunCopyCommand took from the command line for the run itself; the remaining choices travel
// in the worker's options. An unset maxDelete means no limit was given, which differs from 0,
// where a single deletion is refused.
struct CopyRequest {
    CString snapshot;
    CString source;
    CString destination;
    bool update = false;
    std::optional<unsigned> maxDelete;
};

void PrintPartLine(COutput& out, const WorkerState& state)
{
    const CopyPart& part = state.m_CopyPart;
    if (!part.partial)
        return;
    out.Line(WithNumber("Partial transfer (--limit): ", part.laterFiles, " files") +
             WithNumber(" (", static_cast<int64_t>(part.laterBytes), " bytes)") +
             WithNumber(" and ", part.laterDeletions, " deletions wait for the next cycles; apply this part, then copy again."));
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

// At most one line is printed. A requested update ends either as done or with a reason in
// noUpdate, which RunCopy also fills when the save itself failed. Without a request the reminder
// appears only if the copy changed something.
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

int ExitCode(const CWorker& worker, const TransferOutcome& outcome, bool updateFailed)
{
    // An interruption outranks problems: a stopped copy that also logged errors returns 3, not 1.
    if (outcome.end == CopyEnd::Stopped)
        return EXIT_INTERRUPTED;
    const bool problems = !worker.State().m_Errors.IsEmpty() || !worker.State().m_Warnings.IsEmpty() || updateFailed || outcome.mostDeleted;
    return problems ? EXIT_PROBLEMS : EXIT_DONE;
}

int RefuseOverLimit(int deletions, unsigned limit)
{
    PrintError(WithNumber("refused: the copy would delete ", deletions, " entries, more than --max-delete=") +
               std::to_string(limit) + " allows; nothing was copied");
    return EXIT_REFUSED;
}

// What the destination cannot hold of this copy, and how each case
// travels; nothing is copied.
int CheckMediumOnly(CWorker& worker, const CopyRequest& request)
{
    // Neither --max-delete nor --update-snapshot has a part in this run, and it ends with
    // EXIT_DONE even when the check has lines to print.
    if (const int code = RunComparePipeline(worker, request.snapshot, request.source))
        return code;
    COutput out;
    for (const std::string& line : MediumCheckLines(CheckMedium(worker.State(), request.destination)))
        out.Line(line);
    return EXIT_DONE;
}

std::vector<std::string_view> CopyTextOptions()
{
    // Works on a copy, so the list shared with the other commands stays without --limit.
    std::vector<std::string_view> options = EXCLUSION_OPTIONS;
    options.push_back(kLimit);
    return options;
}

// The order matters: facts about the destination and the deletions are gathered before the copy,
// the outcome is decided from them and the worker's results after it, and the snapshot is updated
// only when that outcome has nothing against it. A refusal at any point returns before the
// snapshot is touched.
int RunCopy(CWorker& worker, const CopyRequest& request)
{
    if (const int code = RunComparePipeline(worker, request.snapshot, request.source))
        return code;
    TransferFacts facts;
    facts.deleteScript = worker.Options().m_bDeleteScript;
    facts.deletions = CountDeletedEntries(worker.State());
    // Giving --max-delete with any number counts as accepting deletions; the number itself is
    // tested below.
    facts.deletionsAccepted = request.maxDelete.has_value();
    facts.snapshotFile = request.snapshot;
    // Has to be read before OP_COPY, which writes into this same folder.
    facts.earlier = FindTransferFolderState(request.destination);
    {
        // Before the copy replaces it together with its transfer.
        COutput out;
        PrintReceipt(out, request.destination);
    }
    // Tested against the deletions of the whole change, before the copy may cut it to a part. With
    // --max-delete=10, ten entries pass and eleven are refused. The limit is widened to 64 bits so
    // that UINT_MAX stays a positive number in the comparison.
    if (request.maxDelete && facts.deletions > static_cast<int64_t>(*request.maxDelete))
        return RefuseOverLimit(facts.deletions, *request.maxDelete);
    // The copy creates a missing destination itself, once it found nothing to refuse.
    CJobRunner(worker).Run(OP_COPY, request.destination, BytesToCopy(worker.State(), 1));
    facts.stopped = StopSignalled();
    // A part of the change deletes only what waits for nothing later.
    if (worker.State().m_CopyPart.partial)
        facts.deletions = CountDeletedEntries(worker.State());
    const TransferOutcome outcome = DecideTransferOutcome(worker.Results(), facts);
    if (outcome.end == CopyEnd::Refused) {
        PrintRefusal(worker);
        return EXIT_REFUSED;
    }

    COutput out;
    PrintCopyReport(out, outcome, worker);
    PrintPartLine(out, worker.State());
    PrintExclusionLines(out, worker.State().m_Source, &worker.State().m_Snapshot);
    PrintTimeHintLines(out, worker.State());
    // An empty text means nothing stands in the way of the update; otherwise it is the reason to
    // print.
    const std::string noUpdate = UpdateBlockText(outcome.update);
    bool updated = false, updateFailed = false;
    if (request.update && noUpdate.empty()) {
        // Sends out the copy's report before the save begins, so that it does not wait for the
        // save to end.
        out.Flush();
        // A signal now stops the save between records; the snapshot stays as it was.
        updated = UpdateSnapshot(worker, request.snapshot);
        updateFailed = !updated;
    }
    PrintDeletionNotes(out, outcome, worker, request.source);
    const bool changed = outcome.copied > 0 || outcome.deletions > 0 || outcome.moves > 0;
    // Tells a save ended by a signal from one that failed: both leave updateFailed set, but only
    // the first returns EXIT_INTERRUPTED, even though the copy itself was complete.
    const bool interrupted = updateFailed && worker.State().m_SnapshotFile.m_bStopped;
    const char* failure = interrupted ? "the update was interrupted" : "it could not be written";
    PrintUpdateLine(out, request, updateFailed ? failure : noUpdate, updated, changed);
    PrintNextStep(out, outcome);
    return interrupted ? EXIT_INTERRUPTED : ExitCode(worker, outcome, updateFailed);
}

}  // namespace

int RunCopyCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments(
        {"copy", CompareFlags({"--no-checksums", "--no-delete-script", kUpdateSnapshot, kReplaceTransfer, kCheckMedium, kOneFile, kCompress}),
         {kMaxDelete, DIGEST_THREADS_OPTION, MODIFY_WINDOW_OPTION, TIME_SHIFT_OPTION}, 3, 3, "FILE.fsi, SOURCE and DEST are needed", CopyTextOptions()},
        args);
    if (!parsed)
        return EXIT_USAGE;
    // Usage errors are settled before any scan or copy starts.
    if (parsed->Has(kCompress) && !parsed->Has(kOneFile))
        return UsageError("copy: --compress needs --one-file (see tarvik-cli copy --help)");
    CopyRequest request;
    // The names of the updated file and of the backup are both derived from this path, so it
    // decides where they are written.
    request.snapshot = FileThroughLinks(parsed->operands[0]);
    request.source = AbsolutePath(parsed->operands[1]);
    request.destination = AbsolutePath(parsed->operands[2]);
    request.update = parsed->Has(kUpdateSnapshot);
    request.maxDelete = parsed->Number(kMaxDelete.name);
    CWorker worker;
    for (const auto& [name, value] : parsed->texts) {
        // The exclusions among the texts are left to ApplyWalkOptions.
        if (name != kLimit)
            continue;
        const std::optional<CopyLimit> limit = ParseLimit(value);
        if (!limit)
            return UsageError("copy: --limit takes a size (bytes, or with K, M, G or T) or fill");
        // Each --limit replaces the one before, so the last counts: --limit=2G --limit=fill ends
        // as fill. An earlier one that cannot be parsed is still a usage error.
        worker.Options().m_CopyLimit = *limit;
    }
    // Has to follow the loop, once the final limit is known.
    if (worker.Options().m_CopyLimit.IsSet() && parsed->Has(kOneFile))
        return UsageError("copy: --limit carries whole files; it does not go with --one-file");
    if (request.update && !CanUpdate(request.snapshot))
        return EXIT_REFUSED;

    worker.Options().m_bChecksums = !parsed->Has("--no-checksums");
    worker.Options().m_bDeleteScript = !parsed->Has("--no-delete-script");
    worker.Options().m_bReplaceTransfer = parsed->Has(kReplaceTransfer);
    worker.Options().m_bOneFile = parsed->Has(kOneFile);
    worker.Options().m_bCompress = parsed->Has(kCompress);
    if (!ApplyWalkOptions(*parsed, worker, true))
        return EXIT_PROBLEMS;
    if (parsed->Has(kCheckMedium))
        return CheckMediumOnly(worker, request);
    return RunCopy(worker, request);
}

// tarvik-cli apply [--dry-run] [--verify] [--target-moved] [--no-trash] TRANSFER TARGET
// On the target computer: check the transfer against its manifest, then put
// it in place over the target, keeping every change made on the target, and
// print the outcome.

#include <ctime>
#include <string>

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "cli/StopSignals.h"
#include "engine/Pacing.h"
#include "engine/Reports.h"
#include "transfer/ApplyJob.h"

namespace {

// Each spelling is written once, since it serves both the syntax that admits the flag and the
// Has() that reads it.
constexpr std::string_view kDryRun = "--dry-run";
constexpr std::string_view kVerify = "--verify";
constexpr std::string_view kTargetMoved = "--target-moved";
constexpr std::string_view kNoTrash = "--no-trash";

// Now on this computer's clock: the day for the conflict names, the time for the receipt.
CString LocalTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Room for the longer of the two formats in use, which gives 19 characters, as in
    // 2024-12-31T23:59:59, plus the terminating null.
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return CString::FromUtf8(text);
}

// The progress bar of the copy, fed by the apply's bytes.
class CApplyProgress {
public:
    void Begin(uint64_t total)
    {
        m_bar.Begin(OP_COPY, total);
        m_clock.Renew();
    }
    void Show(uint64_t done, uint64_t total, const CString& path)
    {
        // A call that comes too early is dropped whole, path and count alike, so a run of small
        // files need not redraw the bar for each one.
        if (!m_clock.Due(PACE_RECORDS_MS))
            return;
        // The bar takes worker messages: first the file, then the progress as a share of the total
        // instead of a byte count.
        m_bar.Show({WM_WORKER_FILE, 0, 0, path});
        m_bar.Show({WM_WORKER_COUNT, Thousandths(static_cast<double>(done), static_cast<double>(total)), 0, {}});
    }
    void Clear() { m_bar.Clear(); }

private:
    CProgressBar m_bar;
    CReportClock m_clock;
};

void PrintLines(COutput& out, const std::string& heading, const std::vector<CString>& lines)
{
    // An empty list drops its heading too, so a section appears only when it has something to
    // tell.
    if (lines.empty())
        return;
    out.Line(WithNumber(heading, static_cast<long long>(lines.size())));
    for (const CString& line : lines)
        out.Line(Printable(line.Str()));
}

void PrintTrash(COutput& out, const ApplyOutcome& outcome)
{
    if (outcome.trashed == 0)
        return;
    std::string folders;
    for (const auto& [folder, count] : outcome.trash)
        folders += (folders.empty() ? "" : ", ") + Printable(folder.Str());
    out.Line(WithNumber("Moved to the trash (replaced or removed): ", outcome.trashed, " - in " + folders));
}

// Both modes read the same fields: in a dry run placed, removed and moved stand for what would be
// done, so only the wording changes. The trash line belongs to a real run.
void PrintOutcome(COutput& out, const ApplyOutcome& outcome, bool dryRun)
{
    if (dryRun) {
        out.Line("Dry run: nothing was changed. The apply would:");
        for (const CString& line : outcome.plan)
            out.Line("  " + Printable(line.Str()));
        out.Line(WithNumber("To place: ", outcome.placed));
        out.Line(WithNumber("To remove: ", outcome.removed));
    } else {
        out.Line(WithNumber("Placed: ", outcome.placed));
        out.Line(WithNumber("Removed: ", outcome.removed));
        PrintTrash(out, outcome);
    }
    if (outcome.moved > 0)
        out.Line(WithNumber(dryRun ? "To move: " : "Moved: ", outcome.moved));
    out.Line(WithNumber("Already in place: ", outcome.inPlace));
    PrintLines(out, dryRun ? "Conflicts to keep: " : "Conflicts kept: ", outcome.conflicts);
    PrintLines(out, dryRun ? "To leave on the target: " : "Left on the target: ", outcome.kept);
    PrintLines(out, dryRun ? "Not to move: " : "Not moved (needed from the source; the next compare lists them): ",
               outcome.notMoved);
    PrintLines(out, "Errors: ", outcome.errors);
    if (!outcome.complete)
        out.Line("The transfer is incomplete (its copy was stopped or had errors): nothing was removed. "
                 "Run compare and copy again on the source computer.");
    // The order matters: an interrupted run does not get the hint that the transfer may be
    // deleted, which needs a real run whose outcome is Clean().
    if (outcome.end == ApplyOutcome::End::Interrupted)
        out.Line("Interrupted: run the same apply again to finish; what is in place is left alone.");
    else if (!dryRun && outcome.Clean())
        out.Line("Next: the target is in step with the source; delete the transfer folder when you like.");
}

// Prints to stderr, the single errors before the summary, and gives a damaged transfer its own
// exit code, so a script can tell "copy it again" from other refusals.
int Refuse(const ApplyOutcome& outcome)
{
    const bool damaged = outcome.end == ApplyOutcome::End::TransferRefused;
    for (const CString& line : outcome.errors)
        PrintError(Printable(line.Str()));
    PrintError(damaged ? "refused: the transfer folder is not as its manifest lists it; nothing on the target was "
                         "changed. Copy the transfer again."
                       : "refused: nothing on the target was changed");
    return damaged ? EXIT_TRANSFER_DAMAGED : EXIT_REFUSED;
}

}  // namespace

int RunApplyCommand(const Arguments& args)
{
    // The fewest and the most operands are both 2, so operands[0] and operands[1] exist once the
    // parse succeeds.
    static const CommandSyntax syntax{"apply", {kDryRun, kVerify, kTargetMoved, kNoTrash}, {}, 2, 2, "TRANSFER and TARGET are needed"};
    const auto parsed = ParseCommandArguments(syntax, args);
    if (!parsed)
        return EXIT_USAGE;
    CApplyProgress progress;
    ApplyOptions options;
    options.dryRun = parsed->Has(kDryRun);
    options.verify = parsed->Has(kVerify);
    options.targetMoved = parsed->Has(kTargetMoved);
    options.date = LocalTime("%Y-%m-%d");
    options.now = LocalTime("%Y-%m-%dT%H:%M:%S");
    if (!parsed->Has(kNoTrash))
        options.trash = TrashEnvironmentOfProcess();
    options.stop = StopSignalled;
    // The total is known only at the first progress call, so the bar begins there; an apply that
    // reports nothing leaves it unstarted.
    bool begun = false;
    // Holds references to begun and progress, so both must live until Run() returns.
    options.progress = [&](uint64_t done, uint64_t total, const CString& path) {
        if (!begun)
            progress.Begin(total);
        begun = true;
        progress.Show(done, total, path);
    };
    const ApplyOutcome outcome =
        CApplyJob(AbsolutePath(parsed->operands[0]), AbsolutePath(parsed->operands[1]), std::move(options)).Run();
    // The bar goes before any result is printed, a refusal included, so that the two do not mix on
    // the terminal.
    progress.Clear();
    if (outcome.end == ApplyOutcome::End::Refused || outcome.end == ApplyOutcome::End::TransferRefused)
        return Refuse(outcome);
    COutput out;
    PrintOutcome(out, outcome, parsed->Has(kDryRun));
    out.Flush();
    // Asked before Clean(), so a stopped run has its own exit code whatever else its outcome
    // holds.
    if (outcome.end == ApplyOutcome::End::Interrupted)
        return EXIT_INTERRUPTED;
    return outcome.Clean() ? EXIT_DONE : EXIT_PROBLEMS;
}

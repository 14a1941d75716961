#include "cli/SnapshotFileReport.h"

#include "cli/CliOutput.h"
#include "store/SnapshotFileProblem.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"

namespace {

// A snapshot that is gone while the file that takes its place is beside it:
// an update interrupted between its steps by an older version of the program.
void PrintReplacement(const CString& file)
{
    const CString beside = FindSnapshotReplacement(file);
    if (beside.IsEmpty())
        return;
    const std::string what = beside == SnapshotUpdateName(file) ? "the update that an interrupted copy --update-snapshot saved"
                                                                : "the backup of its previous version";
    PrintError("the snapshot is missing, but \"" + Printable(beside) + "\" beside it is " + what +
               "; put it in place with: mv -- " + ShellQuoted(beside.Str()) + " " + ShellQuoted(file.Str()));
}

// One message for a problem of either kind; false when there was one.
bool Report(const SnapshotFileProblem& problem, const CString& file)
{
    const std::string name = "snapshot \"" + Printable(file) + "\"";
    switch (problem.m_kind) {
    case SnapshotProblem::None: return true;
    case SnapshotProblem::CannotOpen:
        PrintFileError("cannot open snapshot", file, problem.m_nError);
        PrintReplacement(file);
        break;
    case SnapshotProblem::CannotRead: PrintFileError("cannot read snapshot", file, problem.m_nError); break;
    case SnapshotProblem::Damaged:
        PrintError(name + " is damaged: " + WithNumber("only ", problem.m_nRecords, " whole records loaded"));
        break;
    case SnapshotProblem::Cut:
        PrintError(name + WithNumber(" ends after ", problem.m_nRecords, " of ") + std::to_string(problem.m_nTotal) +
                   " records; the missing ones are loaded as empty records");
        break;
    case SnapshotProblem::CannotCreate: PrintFileError("cannot create snapshot", file, problem.m_nError); break;
    case SnapshotProblem::CannotWrite:
        PrintFileError("cannot write snapshot (an older file of that name is kept as it was)", file, problem.m_nError);
        break;
    case SnapshotProblem::Stopped:
        PrintError("interrupted: " + name + " was not written (an older file of that name is kept as it was)");
        break;
    }
    return false;
}

}  // namespace

bool ReportLoad(const CWorker& worker, const CString& file) { return Report(FindLoadProblem(worker), file); }

bool ReportSave(const CWorker& worker, const CString& file) { return Report(FindSaveProblem(worker), file); }

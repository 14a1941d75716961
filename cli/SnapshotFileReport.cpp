/*
 * Turns the result of a load or a save into messages on stderr and a bool for the exit code.
 * ReportLoad and ReportSave work alike: the state of the modes file beside the snapshot gives at
 * most a warning, then the problem found in the worker's state is worded by Report, which alone
 * decides the result. A snapshot that cannot be opened also gets a search for a file to put in its
 * place.
 */
#include "cli/SnapshotFileReport.h"

#include "cli/CliOutput.h"
#include "engine/platform/FileSystem.h"
#include "store/PosixSidecar.h"
#include "store/SnapshotFileProblem.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"

namespace {

// The "--" keeps a name that starts with a dash from being read as an option, and the quoting lets
// the line be pasted into a shell.
std::string MoveCommand(const CString& from, const CString& to)
{
    return "mv -- " + ShellQuoted(from.Str()) + " " + ShellQuoted(to.Str());
}

// A snapshot that is gone while the file that takes its place is beside it:
// an update interrupted between its steps by an older version of the program.
void PrintReplacement(const CString& file)
{
    // An empty name means that there is nothing to propose, and the message about opening the file
    // then stands alone.
    const CString beside = FindSnapshotReplacement(file);
    if (beside.IsEmpty())
        return;
    // The replacement is told by its name: the update's name means the newer table, any other is
    // taken for the backup.
    const std::string what = beside == SnapshotUpdateName(file) ? "the update that an interrupted copy --update-snapshot saved"
                                                                : "the backup of its previous version";
    // The modes file has to move along with its snapshot, so a second command follows when one
    // exists. Joined by "&&", it runs only if the first move succeeded.
    PrintError("the snapshot is missing, but \"" + Printable(beside) + "\" beside it is " + what +
               "; put it in place with: " + MoveCommand(beside, file) +
               (PathFileExists(PosixSidecarName(beside))
                    ? " && " + MoveCommand(PosixSidecarName(beside), PosixSidecarName(file))
                    : std::string()));
}

// One message for a problem of either kind; false when there was one.
bool Report(const SnapshotFileProblem& problem, const CString& file)
{
    const std::string name = "snapshot \"" + Printable(file) + "\"";
    // Only None gives true; the other kinds print their message and fall out to the false at the
    // end. Damaged and Cut differ in what was loaded: a file cut after 40 of 100 records still
    // yields 100, the last 60 empty.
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

// The modes beside the snapshot: a warning only, the snapshot itself is sound.
void ReportSidecar(const SnapshotFileResult& result, const CString& file)
{
    const std::string sidecar = "\"" + Printable(PosixSidecarName(file)) + "\"";
    // None, Read and Written need no word: nothing went wrong with the modes. The other states
    // cost the comparison its modes, not the snapshot its use.
    switch (result.m_eSidecar) {
    case SidecarState::Foreign:
        PrintError("warning: " + sidecar + " belongs to another version of the snapshot and is ignored: modes are "
                   "not compared");
        break;
    case SidecarState::Damaged:
        PrintError("warning: " + sidecar + " is damaged and ignored: modes are not compared");
        break;
    case SidecarState::Unwritten:
        PrintFileError("warning: the modes beside the snapshot could not be written; without them modes are not "
                       "compared",
                       PosixSidecarName(file), result.m_nSidecarError);
        break;
    case SidecarState::None:
    case SidecarState::Read:
    case SidecarState::Written: break;
    }
}

}  // namespace

bool ReportLoad(const CWorker& worker, const CString& file)
{
    ReportSidecar(worker.State().m_SnapshotFile, file);
    return Report(FindLoadProblem(worker.State()), file);
}

bool ReportSave(const CWorker& worker, const CString& file)
{
    ReportSidecar(worker.State().m_SnapshotFile, file);
    return Report(FindSaveProblem(worker.State()), file);
}

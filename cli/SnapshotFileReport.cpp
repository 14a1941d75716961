#include "cli/SnapshotFileReport.h"

#include "cli/CliOutput.h"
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

}  // namespace

bool ReportLoad(const CWorker& worker, const CString& file)
{
    const SnapshotFileResult& result = worker.m_SnapshotFile;
    if (!result.m_bOpened) {
        PrintFileError("cannot open snapshot", file, result.m_nError);
        PrintReplacement(file);
        return false;
    }
    if (result.m_nError != 0) {
        PrintFileError("cannot read snapshot", file, result.m_nError);
        return false;
    }
    const std::string name = "snapshot \"" + Printable(file) + "\"";
    if (result.m_bDamaged) {
        PrintError(name + " is damaged: " + WithNumber("only ", result.m_nRecordsRead, " whole records loaded"));
        return false;
    }
    const int total = worker.m_SnapshotItems.GetSize();
    if (result.m_nRecordsRead < total) {
        PrintError(name + WithNumber(" ends after ", result.m_nRecordsRead, " of ") + std::to_string(total) +
                   " records; the missing ones are loaded as empty records");
        return false;
    }
    return true;
}

bool ReportSave(const CWorker& worker, const CString& file)
{
    const SnapshotFileResult& result = worker.m_SnapshotFile;
    if (!result.m_bOpened) {
        PrintFileError("cannot create snapshot", file, result.m_nError);
        return false;
    }
    if (result.m_nError != 0) {
        PrintFileError("cannot write snapshot (an older file of that name is kept as it was)", file, result.m_nError);
        return false;
    }
    return true;
}

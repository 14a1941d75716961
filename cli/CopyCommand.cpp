// tarvik-cli copy [--no-checksums] [--no-delete-script] [--update-snapshot]
//                 FILE.fsi SOURCE DEST
// Load, scan and compare as `compare` does, copy the new and changed files
// into DEST with the deletion script beside them, print the outcome as the
// main window logs it, and on request bring the snapshot file up to date.

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/CliOutput.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ComparePipeline.h"
#include "cli/JobRunner.h"
#include "cli/SnapshotFileReport.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"

namespace {

// The destination as a full path: folders are created from the root down.
// An empty one stays empty, for the copy job to refuse.
CString FullPath(const std::string& path)
{
    if (path.empty())
        return CString();
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return CString::FromFileName(full.empty() ? path : full.native());
}

// The copy dialog creates a missing destination before the copy starts.
bool MakeDestination(const CString& folder)
{
    if (folder.IsEmpty() || PathFileExists(folder) || CreateDirectoryWithParents(folder) == ERROR_SUCCESS)
        return true;
    PrintFileError("cannot create destination folder", folder, GetLastError());
    return false;
}

void PrintOutcome(const CWorker& worker)
{
    const int errors = worker.m_Errors.GetSize();
    const int copied = worker.GetCount(9);
    COutput out;
    if (errors == 0) {
        if (copied > 0)
            out.Line(WithNumber("Копирование успешно завершено. Скопировано файлов: ", copied));
        return;
    }
    out.Line("Во время копирования возникли проблеммы.");
    if (copied > 0)
        out.Line(WithNumber("Скопировано файлов: ", copied));
    out.Line(WithNumber("Количество ошибок: ", errors));
    for (const CString& line : worker.m_Errors)
        out.Line(Escaped(line));
}

// The snapshot's backup name: "~" before the file's own name in its folder,
// or ".~tmp" after a name without a folder.
CString BackupName(const CString& snapshot)
{
    const int slash = snapshot.ReverseFind(PATH_SEPARATOR);
    if (slash <= 0)
        return snapshot + u".~tmp";
    return snapshot.Left(slash) + PATH_SEPARATOR + u'~' + snapshot.Mid(slash + 1);
}

// Moves the snapshot file to its backup name and saves the source table
// under its name. Changes nothing when the backup name is taken; puts the
// old file back when the new one cannot be written.
bool UpdateSnapshot(CWorker& worker, const CString& snapshot)
{
    if (IsFolder(snapshot)) {
        PrintError("\"" + Escaped(snapshot) + "\" is a folder, not a snapshot file: not updated");
        return false;
    }
    const CString backup = BackupName(snapshot);
    if (!RenameNoReplace(snapshot, backup)) {
        if (GetLastError() == EEXIST)
            PrintError("backup name \"" + Escaped(backup) + "\" is taken: snapshot \"" + Escaped(snapshot) +
                       "\" not updated");
        else
            PrintFileError("cannot move snapshot to its backup name", snapshot, GetLastError());
        return false;
    }
    CJobRunner(worker).Run(OP_SAVE_SOURCE, snapshot);
    if (ReportSave(worker, snapshot))
        return true;
    RemoveFile(snapshot);
    if (RenameNoReplace(backup, snapshot))
        PrintError("snapshot \"" + Escaped(snapshot) + "\" left as it was");
    else
        PrintFileError("cannot move the backup back", backup, GetLastError());
    return false;
}

}  // namespace

int RunCopyCommand(const Arguments& args)
{
    const auto parsed = ParseCommandArguments(
        {"copy", {"--no-checksums", "--no-delete-script", "--update-snapshot"}, 3, 3, "FILE.fsi, SOURCE and DEST are needed"},
        args);
    if (!parsed)
        return EXIT_USAGE;
    const CString snapshot = CString::FromFileName(parsed->operands[0]);
    const CString destination = FullPath(parsed->operands[2]);

    CWorker worker;
    worker.m_bChecksums = !parsed->Has("--no-checksums");
    worker.m_bDeleteScript = !parsed->Has("--no-delete-script");
    if (!RunComparePipeline(worker, snapshot, CString::FromFileName(parsed->operands[1])))
        return 1;
    if (!MakeDestination(destination))
        return 1;
    CJobRunner(worker).Run(OP_COPY, destination);
    PrintOutcome(worker);
    if (!worker.m_Errors.IsEmpty())
        return 1;
    if (parsed->Has("--update-snapshot") && worker.GetCount(9) > 0 && !UpdateSnapshot(worker, snapshot))
        return 1;
    return 0;
}

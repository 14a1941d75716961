/*
 * Turns the results of ended jobs into Russian log lines, joining fixed phrases with paths, counts
 * and system error texts. Several functions return the empty text to say that there is nothing to
 * report, so a caller has to test for it. The disk is only looked at, never changed: the mv
 * command is text for the user to run.
 */
#include "ui/windows/ReportLines.h"

#include <string>

#include "engine/RootPath.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/PosixSidecar.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "transfer/ShellScript.h"

namespace {

// Pads non-negative values only; FormatTimeSpan clamps its span to 0 before it calls this.
CString TwoDigits(int64_t value) { return value < 10 ? u"0" + DecimalText(value) : DecimalText(value); }

CString FileError(const CString& file, const char16_t* what, int error)
{
    return file + u" - " + what + u": " + FormatSystemError(error);
}

}  // namespace

CString DecimalText(int64_t value) { return CString::FromUtf8(std::to_string(value)); }

CString FormatTimeSpan(int64_t seconds)
{
    // A clock set back during the scan would give a negative span.
    if (seconds < 0)
        seconds = 0;
    // 90061 seconds are 25 hours, 1 minute and 1 second; the remainder by 24 drops the whole day,
    // which leaves "01 ч. 01 мин. 01 сек.".
    const int64_t hours = seconds / 3600 % 24;
    const int64_t minutes = seconds / 60 % 60;
    return TwoDigits(hours) + u" ч. " + TwoDigits(minutes) + u" мин. " + TwoDigits(seconds % 60) + u" сек.";
}

CString ProposedSnapshotFile(const CString& root, const CString& homeFolder)
{
    if (root.IsEmpty())
        return TrimTrailingBackslashes(homeFolder) + u"/root.fsi";
    // The suffix joins the folder's own name, so /data/docs gives /data/docs.fsi, beside the
    // scanned folder and not inside it.
    return root + u".fsi";
}

CString SnapshotProblemLine(const SnapshotFileProblem& problem, const CString& file)
{
    // m_nError is used only by the kinds that go through FileError; Damaged and Cut read the
    // record counts instead.
    switch (problem.m_kind) {
    case SnapshotProblem::None: return {};
    case SnapshotProblem::CannotOpen: return FileError(file, u"не удалось открыть файл снимка", problem.m_nError);
    case SnapshotProblem::CannotRead: return FileError(file, u"не удалось прочитать файл снимка", problem.m_nError);
    case SnapshotProblem::Damaged:
        return file + u" - файл снимка повреждён, загружено целых записей: " + DecimalText(problem.m_nRecords);
    case SnapshotProblem::Cut:
        return file + u" - файл снимка обрывается после записи " + DecimalText(problem.m_nRecords) + u" из " +
               DecimalText(problem.m_nTotal) + u", недостающие записи загружены пустыми";
    case SnapshotProblem::CannotCreate: return FileError(file, u"не удалось создать файл снимка", problem.m_nError);
    case SnapshotProblem::CannotWrite:
        // The save writes beside the file and replaces it only when whole.
        return FileError(file, u"не удалось записать файл снимка, файл с этим именем остался как был",
                         problem.m_nError);
    case SnapshotProblem::Stopped: return file + u" - сохранение прервано, файл с этим именем остался как был";
    }
    return {};
}

CString ExclusionLine(const FolderSummary& walked)
{
    // No exclusions means no line, while rules that matched nothing still give one, with a count
    // of 0.
    if (!walked.m_pExclusions)
        return {};
    const CString count = u"Исключено объектов: " + DecimalText(walked.m_nExcluded);
    if (walked.m_strIgnoreFile.IsEmpty())
        return count;
    return count + u" (правила из " + walked.m_strIgnoreFile + u")";
}

// The inner call works on the file-name form of the path and picks another overload, not this
// function again.
CString ShellQuoted(const CString& path) { return CString::FromFileName(::ShellQuoted(path.ToFileName())); }

namespace {

CString MoveCommand(const CString& from, const CString& to)
{
    // The "--" ends mv's options, so a path that begins with a hyphen is still taken as a path.
    return u"mv -- " + ShellQuoted(from) + u" " + ShellQuoted(to);
}

}  // namespace

CString SnapshotReplacementLine(const CString& file)
{
    const CString beside = FindSnapshotReplacement(file);
    if (beside.IsEmpty())
        return {};
    const CString what = beside == SnapshotUpdateName(file) ? CString(u"обновление, сохранённое прерванным копированием")
                                                            : CString(u"прежняя версия снимка");
    CString command = MoveCommand(beside, file);
    // The sidecar has to move along with its snapshot, under the name derived from `file`. With
    // "&&" it moves only after the first mv succeeded, so a failed first step leaves the pair
    // together.
    if (PathFileExists(PosixSidecarName(beside)))
        command += u" && " + MoveCommand(PosixSidecarName(beside), PosixSidecarName(file));
    return file + u" - файла снимка нет, но рядом лежит " + what + u": " + beside + u". Верните его на место: " +
           command;
}

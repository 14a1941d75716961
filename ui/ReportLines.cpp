/*
 * Turns numbers, time spans and the outcome of a snapshot's load or save into Russian text for the
 * user. The two problem functions read the result that the worker keeps of its last snapshot file
 * job, so they must be called before another such job replaces it. Both return an empty text when
 * there is nothing to report, and FileError gives their system errors one common form.
 */
#include "ui/ReportLines.h"

#include <string>

#include "engine/Worker.h"
#include "engine/platform/SystemError.h"

namespace {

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
    // Each unit is cut to what the next larger one leaves over: 3725 seconds give 01, 02 and 05.
    const int64_t hours = seconds / 3600 % 24;
    const int64_t minutes = seconds / 60 % 60;
    return TwoDigits(hours) + u" ч. " + TwoDigits(minutes) + u" мин. " + TwoDigits(seconds % 60) + u" сек.";
}

CString ProposedSnapshotFile(const CString& root, const CString& homeFolder)
{
    // An empty root has no name to put the extension after, so the file goes into the home folder.
    // Otherwise it lies beside the scanned folder, not in it: /data gives /data.fsi.
    if (root.IsEmpty())
        return TrimTrailingBackslashes(homeFolder) + u"/root.fsi";
    return root + u".fsi";
}

CString SnapshotLoadProblem(const CWorker& worker, const CString& file)
{
    const SnapshotFileResult& result = worker.m_SnapshotFile;
    if (!result.m_bOpened)
        return FileError(file, u"не удалось открыть файл снимка", result.m_nError);
    // Tested before the record count, because a failed read can also leave records missing and the
    // system's error says more.
    if (result.m_nError != 0)
        return FileError(file, u"не удалось прочитать файл снимка", result.m_nError);
    if (result.m_bDamaged)
        return file + u" - файл снимка повреждён, загружено целых записей: " + DecimalText(result.m_nRecordsRead);
    const int total = worker.m_SnapshotItems.GetSize();
    // With errors and damage ruled out, a count below the table's size means that the file ended
    // early.
    if (result.m_nRecordsRead < total)
        return file + u" - файл снимка обрывается после записи " + DecimalText(result.m_nRecordsRead) + u" из " +
               DecimalText(total) + u", недостающие записи загружены пустыми";
    return {};
}

CString SnapshotSaveProblem(const CWorker& worker, const CString& file)
{
    const SnapshotFileResult& result = worker.m_SnapshotFile;
    if (!result.m_bOpened)
        return FileError(file, u"не удалось создать файл снимка", result.m_nError);
    if (result.m_nError != 0)
        return FileError(file, u"не удалось записать файл снимка, он остался неполным", result.m_nError);
    return {};
}

#include "store/SnapshotFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "engine/Pacing.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/KeptEntries.h"
#include "store/ParallelDigests.h"
#include "store/PosixSidecar.h"
#include "store/SnapshotFormat.h"
#include "store/SnapshotNames.h"

namespace {

// Paced count and progress reports of one load or save: after record i of
// `total`, at most every PACE_RECORDS_MS. The clock is looked at after every
// record, as a record of the save may cost a whole file's digest.
class CRecordReports {
public:
    CRecordReports(CJobControl& control, int reportKind) : m_control(control), m_nReportKind(reportKind)
    {
        m_control.Post(WM_WORKER_PROGRESS, 0, m_nReportKind);
    }
    void After(int i, int total)
    {
        if (!m_clock.Due(PACE_RECORDS_MS))
            return;
        m_control.Post(WM_WORKER_COUNT, i, m_nReportKind);
        if (const auto value = m_progress.Next(i, total))
            m_control.Post(WM_WORKER_PROGRESS, *value, m_nReportKind);
    }

private:
    CJobControl& m_control;
    const int m_nReportKind;
    CReportClock m_clock;
    CProgressValue m_progress;
};

void Recount(const CItemTable& table, FolderSummary& summary)
{
    summary.m_nFolders = static_cast<int32_t>(
        std::count_if(table.begin(), table.end(), [](const CAttributes& item) { return item.IsFolder(); }));
    summary.m_nFiles = table.GetSize() - summary.m_nFolders;
}

class CSnapshotLoader {
public:
    CSnapshotLoader(const JobContext& job, CFile& file)
        : m_control(job.control), m_file(file), m_table(job.state.m_SnapshotItems), m_summary(job.state.m_Snapshot),
          m_result(job.state.m_SnapshotFile), m_reports(job.control, REPORT_LOAD)
    {
    }

    // Fills the table and summary; throws CFileException on a read error,
    // with the whole records read so far in the table.
    void Run()
    {
        int32_t counts[2];
        if (!ReadHeader(counts)) {
            m_result.m_bDamaged = true;
            return;
        }
        const int64_t total = int64_t{counts[0]} + counts[1];
        const int64_t fits = (static_cast<int64_t>(m_file.GetLength()) - m_nHeaderBytes) / RECORD_MIN_SIZE;
        const bool countsHold = counts[0] >= 0 && counts[1] >= 0 && total <= std::min<int64_t>(INT_MAX, fits + SNAPSHOT_SPARE_RECORDS);
        if (countsHold) {
            m_summary.m_nFolders = counts[0];
            m_summary.m_nFiles = counts[1];
        }
        const int slots = static_cast<int>(countsHold ? total : std::clamp<int64_t>(fits, 0, INT_MAX));
        const RecordEnd end = ReadRecords(slots);
        if (countsHold && end != RecordEnd::Cut) {
            m_table.SetSize(slots);  // default records in place of any missing ones
            return;
        }
        m_result.m_bDamaged = true;
        KeepWholeRecords();
    }

    void KeepWholeRecords()
    {
        m_table.SetSize(m_result.m_nRecordsRead);
        Recount(m_table, m_summary);
    }

private:
    bool ReadHeader(int32_t counts[2])
    {
        int32_t stored;
        if (!ReadInt32(m_file, stored))
            return false;
        // N code units (twice the path's length): the path ends at its first NUL.
        char16_t* text = nullptr;
        int32_t kept = 0;
        const bool whole = ReadText(m_file, stored, text, kept);
        const std::unique_ptr<char16_t[]> owned(text);
        const std::u16string_view units = text ? std::u16string_view(text, static_cast<size_t>(kept)) : std::u16string_view();
        m_summary.m_strPath = CString(units.substr(0, units.find(u'\0')));
        if (!whole || !ReadInt32(m_file, counts[0]) || !ReadInt32(m_file, counts[1]))
            return false;
        m_nHeaderBytes = 12 + 2 * int64_t{std::max(stored, 0)};
        return true;
    }

    // Reads up to `slots` records; the table holds the whole ones. Records
    // the file does not have are filled in as default records by the caller.
    RecordEnd ReadRecords(int slots)
    {
        m_table.Reserve(slots);
        for (int i = 0; i < slots; ++i) {
            // Read in place; a record that is not whole is dropped again.
            m_table.SetSize(i + 1);
            const RecordEnd end = ReadRecord(m_file, m_table[i]);
            if (end != RecordEnd::Whole) {
                m_table.SetSize(i);
                return end;
            }
            m_result.m_nRecordsRead = i + 1;
            m_reports.After(i, slots);
            m_control.HoldWhilePaused();
        }
        return RecordEnd::Whole;
    }

    CJobControl& m_control;
    CFile& m_file;
    CItemTable& m_table;
    FolderSummary& m_summary;
    SnapshotFileResult& m_result;
    CRecordReports m_reports;  // posts the progress 0 as the load begins
    int64_t m_nHeaderBytes = 0;
};

// N = 2 * L, then 2 * N bytes: the path, a NUL and L - 1 zero code units.
void WriteHeader(CFile& file, const FolderSummary& summary)
{
    const std::u16string& path = summary.m_strPath.Str();
    WriteInt32(file, static_cast<int32_t>(2 * path.size()));
    if (!path.empty()) {
        file.Write(path.data(), path.size() * sizeof(char16_t));
        const std::u16string zeros(path.size(), u'\0');
        file.Write(zeros.data(), zeros.size() * sizeof(char16_t));
    }
    WriteInt32(file, summary.m_nFolders);
    WriteInt32(file, summary.m_nFiles);
}

// A save fills in the digest of a file or link that has none; folders and
// special entries have none to fill in.
// The file system that a saved snapshot describes: the walked folder's, and
// for the source saved as the next snapshot, the target's as its snapshot
// recorded it.
const CString& TargetFileSystem(const WorkerState& worker, bool snapshot)
{
    return snapshot || worker.m_Snapshot.m_bLoaded ? worker.m_Snapshot.m_strFileSystem : worker.m_Source.m_strFileSystem;
}

// A kept target entry (store/KeptEntries.h) is not the source's to read.
bool NeedsDigest(const CAttributes& item)
{
    return HasContentDigest(item) && !item.HasDigest() && item.m_bChanged != KEPT_ON_TARGET;
}

// 0, or the errno value when the save cannot begin. A folder under the
// snapshot's name is never replaced.
int CreateTemporary(CFile& file, const CString& path, const CString& temporary)
{
    if (IsFolder(path))
        return EISDIR;
    return file.Open(temporary, CFile::modeCreate | CFile::modeWrite) ? 0 : GetLastError();
}

}  // namespace

bool CSnapshotLoad::Run()
{
    WorkerState& state = m_job.state;
    const CString& path = m_job.path;
    state.m_SnapshotFile = {};
    state.m_strSnapshotFile = path;
    state.m_Kept = {};
    CFile file;
    if (!file.Open(path, CFile::modeRead)) {
        state.m_SnapshotFile.m_nError = GetLastError();
        m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_LOAD);
        return false;
    }
    state.m_SnapshotFile.m_bOpened = true;
    state.m_SnapshotItems.SetSize(0);
    state.m_Snapshot = {};
    state.m_Snapshot.m_bLoaded = true;
    CSnapshotLoader loader(m_job, file);
    try {
        loader.Run();
        file.Close();
        if (!state.m_SnapshotFile.m_bDamaged)
            state.m_SnapshotFile.m_eSidecar = ReadPosixSidecar(path, state.m_SnapshotItems, &state.m_Snapshot.m_strFileSystem);
    } catch (const CFileException& error) {
        file.Abort();  // closed before the final report, so that the caller may replace it
        state.m_SnapshotFile.m_nError = error.m_nError;
        loader.KeepWholeRecords();
    }
    m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_LOAD);
    return state.m_SnapshotFile.m_nError == 0 && !state.m_SnapshotFile.m_bDamaged;
}

bool CSnapshotSave::Run()
{
    WorkerState& state = m_job.state;
    const CString& path = m_job.path;
    state.m_SnapshotFile = {};
    const bool checksums = m_job.options.m_bChecksums;
    // Written under a temporary name and put in place when complete: a full
    // disk or a stop never leaves a half file where a good snapshot was.
    const CString temporary = SnapshotTemporaryName(path);
    CFile file;
    if (const int error = CreateTemporary(file, path, temporary)) {
        state.m_SnapshotFile.m_nError = error;
        m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_SAVE);
        return false;
    }
    state.m_SnapshotFile.m_bOpened = true;
    // The source saved as the next snapshot keeps the target's excluded entries.
    std::optional<TableWithKept> withKept;
    if (!m_bSnapshot && (!state.m_Kept.tops.empty() || !state.m_Kept.notYet.empty()))
        withKept = WithKeptEntries(state.m_SourceItems, state.m_Source, state.m_SnapshotItems, state.m_Kept);
    CItemTable& table = withKept ? withKept->table : m_bSnapshot ? state.m_SnapshotItems : state.m_SourceItems;
    const FolderSummary& summary = withKept ? withKept->summary : m_bSnapshot ? state.m_Snapshot : state.m_Source;
    CRecordReports reports(m_job.control, REPORT_SAVE);
    // The digests to fill in are read ahead of the records on the digest
    // threads; a record waits only for its own.
    std::optional<CParallelDigests> digests;
    if (checksums && std::any_of(table.begin(), table.end(), NeedsDigest)) {
        // The digest threads hold while paused and stop between blocks.
        digests.emplace(table, summary.m_strPath, DigestThreadCount(m_job.options.m_nDigestThreads), NeedsDigest,
                        [this] { return m_job.control.StopRequested(); }, nullptr);
        digests->Start();
    }
    try {
        WriteHeader(file, summary);
        const int size = table.GetSize();
        // A stop between records leaves the file under its name as it was
        // (closing the window while a snapshot is saved).
        for (int i = 0; i < size; ++i) {
            if ((digests && !digests->WaitFor(i)) || m_job.control.StopRequested()) {
                state.m_SnapshotFile.m_bStopped = true;
                break;
            }
            table[i].Write(file);
            reports.After(i, size);
        }
        if (state.m_SnapshotFile.m_bStopped) {
            file.Abort();
            state.m_SnapshotFile.m_nError = ECANCELED;
        } else {
            file.Close();
            if (!ReplaceEntry(temporary, path))
                state.m_SnapshotFile.m_nError = GetLastError();
            else
                state.m_SnapshotFile.m_eSidecar =
                    WritePosixSidecar(path, table, state.m_SnapshotFile.m_nSidecarError, TargetFileSystem(state, m_bSnapshot));
        }
    } catch (const CFileException& error) {
        state.m_SnapshotFile.m_nError = error.m_nError;
        file.Abort();
    }
    if (state.m_SnapshotFile.m_nError != 0)
        RemoveFile(temporary);
    m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_SAVE);
    return state.m_SnapshotFile.m_nError == 0;
}

// Save and load of a large snapshot table through the worker's jobs.
//
//   snapshot_bench save FILE [RUNS]   builds a 1,000,000-entry table in walk
//                                     order and saves it RUNS times (3)
//   snapshot_bench load FILE          loads FILE once in this fresh process
//
// Each prints "key value" lines that bench/store/run.sh reads: ns per
// record, and for a load the peak resident growth against the table's own
// size (its array plus the heap blocks of its texts).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "engine/platform/ReportTarget.h"
#include "worker/Worker.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kFoldersPerFolder = 12;
constexpr int kFilesPerFolder = 40;

CString Number(const char* prefix, int n, const char* suffix)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%04d%s", prefix, n, suffix);
    return CString::FromUtf8(text);
}

void Append(CItemTable& table, FolderSummary& summary, int parent, const CString& name, bool folder, int n)
{
    CAttributes item;
    item.m_dwAttributes = folder ? 0x10 : 0x20;
    item.m_tCreated = 1600000000 + n;
    item.m_tModified = 1700000000 + n;
    item.m_nSize = folder ? 0 : static_cast<uint32_t>(n * 37 % 1000000);
    item.m_nParent = parent;
    if (!folder) {
        std::memcpy(item.m_Digest, &n, sizeof n);  // a digest is there: the save computes none
        item.m_Digest[4] = 1;
    }
    const CString& base = parent < 0 ? summary.m_strPath : table[parent].GetPath();
    item.SetName(name);
    item.SetPath(base + PATH_SEPARATOR + name);
    table.Add(std::move(item));
    ++(folder ? summary.m_nFolders : summary.m_nFiles);
}

// The table a walk would make: the root's entries, then each folder's in turn.
void BuildTable(CItemTable& table, FolderSummary& summary)
{
    summary = {CString(u"/home/user/Архив"), 0, 0};
    table.Reserve(kEntries);
    int n = 0;
    for (int folder = -1; table.GetSize() < kEntries; ++folder) {
        if (folder >= 0 && !table[folder].IsFolder())
            continue;
        if (folder >= 0)
            table[folder].m_nFirstChild = table.GetSize();
        for (int k = 0; k < kFilesPerFolder && table.GetSize() < kEntries; ++k, ++n)
            Append(table, summary, folder, Number(n % 7 == 0 ? "Отчёт-" : "report-", n % 10000, ".txt"), false, n);
        for (int k = 0; k < kFoldersPerFolder && table.GetSize() < kEntries; ++k, ++n)
            Append(table, summary, folder, Number("dir-", n % 10000, ""), true, n);
    }
}

// Puts the file on disk, so that the next run (or a load after this
// program) does not compete with the system writing this one back.
void WriteBack(const CString& file)
{
    const int fd = ::open(file.ToFileName().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

class CWaiter final : public IReportTarget {
public:
    void Post(WorkerReport) override {}
};

double RunJobSeconds(CWorker& worker, int op, const CString& path)
{
    CWaiter target;
    const auto start = std::chrono::steady_clock::now();
    worker.Start(op, &target, path);
    worker.WaitForEnd();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Save(const CString& file, int runs)
{
    WorkerState built;
    BuildTable(built.m_SourceItems, built.m_Source);
    CWorker worker(std::move(built));
    long long pathUnits = 0;
    for (const CAttributes& item : worker.State().m_SourceItems)
        pathUnits += item.m_nPathLen;
    // A new file each time (the usual case: an update moves the old file
    // away first), then once over the file of the last run, which the job
    // truncates.
    std::vector<double> seconds;
    double overwrite = 0;
    for (int i = 0; i <= runs; ++i) {
        if (i < runs)
            std::remove(file.ToFileName().c_str());
        const double taken = RunJobSeconds(worker, OP_SAVE_SOURCE, file);
        (i < runs ? seconds.push_back(taken) : void(overwrite = taken));
        WriteBack(file);
        if (worker.State().m_SnapshotFile.m_nError != 0) {
            std::fprintf(stderr, "snapshot_bench: save failed, error %d\n", worker.State().m_SnapshotFile.m_nError);
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const int size = worker.State().m_SourceItems.GetSize();
    std::printf("entries %d\n", size);
    std::printf("average_path_units %.1f\n", static_cast<double>(pathUnits) / size);
    std::printf("save_ns_per_record %.1f\n", seconds[seconds.size() / 2] * 1e9 / size);
    std::printf("save_over_old_file_ns_per_record %.1f\n", overwrite * 1e9 / size);
    return 0;
}

int Load(const CString& file)
{
    CWorker worker;
    const long long before = StatusBytes("VmRSS:");
    const double seconds = RunJobSeconds(worker, OP_LOAD_SNAPSHOT, file);
    const long long peak = StatusBytes("VmHWM:");
    const int size = worker.State().m_SnapshotItems.GetSize();
    if (!worker.State().m_SnapshotFile.m_bOpened || size == 0) {
        std::fprintf(stderr, "snapshot_bench: nothing loaded\n");
        return 1;
    }
    std::printf("load_ns_per_record %.1f\n", seconds * 1e9 / size);
    std::printf("load_peak_growth_bytes %lld\n", peak - before);
    std::printf("table_bytes %lld\n", TableBytes(worker.State().m_SnapshotItems));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "save") == 0)
        return Save(CString::FromFileName(argv[2]), argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return Load(CString::FromFileName(argv[2]));
    std::fprintf(stderr, "usage: snapshot_bench save FILE [RUNS] | load FILE\n");
    return 2;
}

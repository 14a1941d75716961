// Tables of millions of entries, built in memory, with no tree on disk: the
// snapshot of a synthetic tree is saved as a .fsi file and loaded back, the
// source is made from it as a later scan of the same tree finds it (about
// 10% changed), the two are compared and the changes list is filled from
// the result. Prints the time of each step, the bytes each table holds and
// the process's peak memory, beside the targets.
//
//   tarvik-bench-scale ENTRIES FILE.fsi
//
// One size per process, so that the peak is that size's own. A size that
// would not fit in the memory the machine has free is skipped, and said so.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/BenchMemory.h"
#include "bench/compare/SyntheticTables.h"
#include "ui/views/ChangesListModel.h"
#include "worker/Worker.h"

namespace {

// Paths of 120 to 150 code units at the depths of these trees.
constexpr const char16_t* kRoot = u"/home/user";
// What a table holds today, for the check of the free memory before starting.
constexpr long long kBytesPerEntryNow = 420;
constexpr double kTargetBytesPerEntry = 125;
constexpr double kTargetCompareSeconds = 10;
constexpr long long kTargetEntries = 10000000;

class CDropReports final : public IReportTarget {
public:
    void Post(WorkerReport) override {}
};

double Seconds(const std::function<void()>& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunJob(CWorker& worker, int op, const CString& path)
{
    CDropReports target;
    return Seconds([&] {
        worker.Start(op, &target, path);
        worker.WaitForEnd();
    });
}

// The summary a walk of the tree would give.
void Summarize(const CItemTable& table, FolderSummary& summary)
{
    summary = FolderSummary{};
    summary.m_strPath = CString(kRoot);
    for (const CAttributes& item : table)
        ++(item.IsFolder() ? summary.m_nFolders : summary.m_nFiles);
}

void Row(const char* what, double value, const char* unit, const char* target)
{
    std::printf("  %-40s %10.2f %-6s %s\n", what, value, unit, target);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarvik-bench-scale ENTRIES FILE.fsi\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const int entries = std::atoi(argv[1]);
    const CString file = CString::FromFileName(argv[2]);
    const long long needed = 2LL * entries * kBytesPerEntryNow;
    const long long available = std::max(0LL, StatusBytes("MemAvailable:", "/proc/meminfo"));
    std::printf("== %d entries a table\n", entries);
    if (needed > available / 2) {  // the machine is shared: leave it half of what it has
        std::printf("  skipped: needs about %.1f GB, the machine has %.1f GB free\n", static_cast<double>(needed) / 1e9,
                    static_cast<double>(available) / 1e9);
        return 0;
    }

    Random random(1);
    // The snapshot table built in memory and saved; the source made from it.
    // The worker that saved it ends before the load, as its table would be
    // emptied.
    WorkerState next;
    double build = 0;
    double save = 0;
    {
        WorkerState built;
        build = Seconds([&] {
            built.m_SnapshotItems = SnapshotTree(entries, kRoot, random);
            Summarize(built.m_SnapshotItems, built.m_Snapshot);
        });
        if (built.m_SnapshotItems.GetSize() != entries) {
            std::fprintf(stderr, "tarvik-bench-scale: the tree ended at %d entries\n", built.m_SnapshotItems.GetSize());
            return 1;
        }
        CWorker saver(std::move(built));
        save = RunJob(saver, OP_SAVE_SNAPSHOT, file);
        next.m_SourceItems = MutatedSource(saver.State().m_SnapshotItems, random);
        Summarize(next.m_SourceItems, next.m_Source);
    }
    CWorker worker(std::move(next));
    const double load = RunJob(worker, OP_LOAD_SNAPSHOT, file);
    if (worker.State().m_SnapshotFile.m_nError != 0 || worker.State().m_SnapshotItems.GetSize() != entries) {
        std::fprintf(stderr, "tarvik-bench-scale: the snapshot did not load back whole (%d of %d entries, error %d)\n",
                     worker.State().m_SnapshotItems.GetSize(), entries, worker.State().m_SnapshotFile.m_nError);
        return 1;
    }
    const double compare = RunJob(worker, OP_COMPARE, CString());
    CChangesListModel changes;
    const double list = Seconds([&] { changes.Fill(worker); });
    const long long peak = StatusBytes("VmHWM:");

    const double snapshotBytes = static_cast<double>(TableBytes(worker.State().m_SnapshotItems)) / entries;
    const double sourceBytes = static_cast<double>(TableBytes(worker.State().m_SourceItems)) / worker.State().m_SourceItems.GetSize();
    const double peakPerEntry = static_cast<double>(peak) / (entries + worker.State().m_SourceItems.GetSize());
    double pathUnits = 0;
    for (const CAttributes& item : worker.State().m_SnapshotItems)
        pathUnits += item.m_nPathLen;
    std::printf("  average path %.0f code units; source %d entries; %d to copy, %d to delete\n", pathUnits / entries,
                worker.State().m_SourceItems.GetSize(), worker.State().m_CopyList.GetSize(), worker.State().m_DeleteList.GetSize());
    Row("build of the snapshot table in memory", build, "s", "");
    Row("save as .fsi (job)", save, "s", "");
    Row("load of the .fsi (job)", load, "s", "");
    Row("compare job", compare, "s", "target <= 10 s at 10 M");
    Row("changes list filled", list, "s", "target <= 0.3 s for 1 M rows");
    Row("loaded snapshot table", snapshotBytes, "B/ent", "target <= 125");
    Row("source table", sourceBytes, "B/ent", "target <= 125");
    Row("peak of the process", static_cast<double>(peak) / 1e6, "MB", "");
    Row("peak per entry of both tables", peakPerEntry, "B/ent", "target <= 125 (2.5 GB for two of 10 M)");
    const double scale = static_cast<double>(kTargetEntries) / entries;
    std::printf("  at 10 M entries, scaled linearly: compare %.1f s (%s), peak %.1f GB (%s)\n", compare * scale,
                compare * scale <= kTargetCompareSeconds ? "met" : "MISSED", static_cast<double>(peak) * scale / 1e9,
                peakPerEntry <= kTargetBytesPerEntry ? "met" : "MISSED");
    return 0;
}

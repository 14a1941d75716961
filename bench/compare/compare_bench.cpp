// Times the comparison job on tables built in memory:
//   - a breadth-first tree of about 1,000,000 entries on both sides, the
//     source with about 10% changes (new, deleted, renamed, touched, resized);
//   - a flat folder of 100,000 files on both sides, listed in another order,
//     with about 10% changes.
// Prints the milliseconds of each compare job (best of --runs) and the
// sizes of the result lists.
//
//   tarvik-bench-compare [--entries N] [--flat N] [--runs R] [--seed S]
//   tarvik-bench-compare --snapshot FOLDER FILE.fsi   (scan without digests and save, for run.sh)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare/SyntheticTables.h"
#include "worker/Worker.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int entries = 1000000;
    int flat = 100000;
    int runs = 3;
    unsigned seed = 1;
};

// Waits for the job's final report.
class CFinalReport final : public IReportTarget {
public:
    void Post(WorkerReport) override {}
};

// One folder of `files` files; the source lists them in another order.
std::pair<CItemTable, CItemTable> FlatPair(int files, Random& random)
{
    CItemTable snapshot;
    for (int i = 0; i < files; ++i)
        snapshot.Add(SyntheticEntry(u"/flat", SyntheticName("file ", i), false, -1, random));
    std::vector<int> order(static_cast<size_t>(files));
    for (int i = 0; i < files; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    CItemTable source;
    long long serial = 0;
    for (const int i : order) {
        if (Chance(random, 0.03))
            continue;
        CAttributes item = snapshot[i];
        item.ClearDigest();
        if (Chance(random, 0.03))
            item.m_nSize += 1;
        else if (Chance(random, 0.02))
            item.SetName(SyntheticName("renamed ", ++serial));
        source.Add(std::move(item));
        if (Chance(random, 0.02))
            source.Add(SyntheticEntry(u"/flat", SyntheticName("new ", ++serial), false, -1, random));
    }
    return {std::move(source), std::move(snapshot)};
}

// Best of `runs` compare jobs, each on a worker given fresh copies of the
// tables, in milliseconds; `counts` gets the last run's list sizes.
double TimeCompare(const CItemTable& source, const CItemTable& snapshot, int runs, std::pair<int, int>& counts)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        WorkerState tables;
        tables.m_SourceItems = source;
        tables.m_SnapshotItems = snapshot;
        CWorker worker(std::move(tables));
        CFinalReport target;
        const auto start = Clock::now();
        worker.Start(OP_COMPARE, &target, CString());
        worker.WaitForEnd();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        counts = {worker.GetCount(6), worker.GetCount(7)};
    }
    return best;
}

void Report(const char* what, const CItemTable& source, const CItemTable& snapshot, int runs)
{
    std::pair<int, int> counts;
    const double ms = TimeCompare(source, snapshot, runs, counts);
    std::printf("%-34s %8d / %8d entries  compare %8.1f ms  (copy %d, delete %d)  target 1000 ms: %s\n", what,
                source.GetSize(), snapshot.GetSize(), ms, counts.first, counts.second,
                ms <= 1000 ? "met" : "MISSED");
}

int SaveSnapshot(const char* folder, const char* file)
{
    CWorker worker;
    worker.Options().m_bChecksums = false;
    CFinalReport target;
    worker.Start(OP_SCAN_SNAPSHOT, &target, CString::FromFileName(folder));
    worker.WaitForEnd();
    worker.Start(OP_SAVE_SNAPSHOT, &target, CString::FromFileName(file));
    worker.WaitForEnd();
    if (!worker.State().m_SnapshotFile.m_bOpened || worker.State().m_SnapshotFile.m_nError != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", file, std::strerror(worker.State().m_SnapshotFile.m_nError));
        return 1;
    }
    std::printf("%d entries\n", worker.State().m_SnapshotItems.GetSize());
    return 0;
}

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (arg == "--entries")
            options.entries = value;
        else if (arg == "--flat")
            options.flat = value;
        else if (arg == "--runs")
            options.runs = std::max(1, value);
        else if (arg == "--seed")
            options.seed = static_cast<unsigned>(value);
        else {
            std::fprintf(stderr, "usage: tarvik-bench-compare [--entries N] [--flat N] [--runs R] [--seed S]\n"
                                 "       tarvik-bench-compare --snapshot FOLDER FILE.fsi\n");
            std::exit(2);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--snapshot") == 0)
        return SaveSnapshot(argv[2], argv[3]);
    const Options options = Parse(argc, argv);
    Random random(options.seed);
    const CItemTable snapshot = SnapshotTree(options.entries, u"/data", random);
    const CItemTable source = MutatedSource(snapshot, random);
    Report("tree, ~10% changed", source, snapshot, options.runs);
    const auto [flatSource, flatSnapshot] = FlatPair(options.flat, random);
    Report("flat folder, ~10% changed", flatSource, flatSnapshot, options.runs);
    return 0;
}

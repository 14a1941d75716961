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

#include "engine/Worker.h"

namespace {

using Clock = std::chrono::steady_clock;
using Random = std::mt19937;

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

bool Chance(Random& random, double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

CAttributes Entry(const std::u16string& parentPath, const std::u16string& name, bool folder, int parent, Random& random)
{
    CAttributes item;
    item.m_dwAttributes = folder ? 0x10 : 0;
    item.m_tCreated = 1600000000;
    item.m_tModified = 1600000000 + static_cast<int64_t>(random() % 1000000);
    item.m_nSize = folder ? 0 : static_cast<uint32_t>(random() % 100000);
    item.m_nParent = parent;
    if (!folder)
        std::memcpy(item.m_Digest, &item.m_tModified, 4);  // four bytes, as read from a snapshot file
    item.SetName(name);
    item.SetPath(parentPath + u"/" + name);
    return item;
}

std::u16string Name(const char* stem, long long number)
{
    const std::string text = stem + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// A breadth-first tree as a scan gives it: every folder gets 4 to 40
// entries, about one in eight of them a folder, until `entries` are listed.
CItemTable SnapshotTree(int entries, Random& random)
{
    CItemTable table;
    table.Reserve(entries);
    const std::u16string root = u"/data";
    long long serial = 0;
    auto fill = [&](int parent, const std::u16string& path) {
        const int count = 4 + static_cast<int>(random() % 37);
        for (int k = 0; k < count && table.GetSize() < entries; ++k) {
            const bool folder = Chance(random, 0.125);
            table.Add(Entry(path, Name(folder ? "folder " : "file ", ++serial), folder, parent, random));
        }
    };
    fill(-1, root);
    for (int i = 0; i < table.GetSize(); ++i) {
        if (!table[i].IsFolder())
            continue;
        table[i].m_nFirstChild = table.GetSize();
        fill(i, table[i].GetPath().Str());
    }
    return table;
}

// The source: the snapshot walked group by group, breadth-first, with about
// 10% of the entries changed.
CItemTable MutatedSource(const CItemTable& snapshot, Random& random)
{
    CItemTable source;
    source.Reserve(snapshot.GetSize() + snapshot.GetSize() / 20);
    std::vector<std::pair<int, int>> folders;  // (snapshot folder, source folder) still to list
    long long serial = 0;
    auto copyGroup = [&](int snapshotStart, int snapshotParent, int sourceParent, const std::u16string& path) {
        for (int i = snapshotStart; i >= 0 && i < snapshot.GetSize() && snapshot[i].m_nParent == snapshotParent; ++i) {
            const CAttributes& from = snapshot[i];
            if (Chance(random, from.IsFolder() ? 0.002 : 0.03))
                continue;  // deleted (a folder with everything below it)
            CAttributes item = from;
            item.m_nParent = sourceParent;
            item.m_nFirstChild = -1;
            item.ClearDigest();  // a fresh scan has no digests
            if (Chance(random, from.IsFolder() ? 0.002 : 0.005))
                item.SetName(Name("renamed ", ++serial));
            else if (!from.IsFolder() && Chance(random, 0.02))
                item.m_tModified += 1;  // touched: same size, new time
            else if (!from.IsFolder() && Chance(random, 0.02))
                item.m_nSize += 1;
            item.SetPath(path + u"/" + std::u16string(item.NameView()));
            const int index = source.Add(std::move(item));
            if (from.IsFolder())
                folders.emplace_back(i, index);
        }
        if (Chance(random, 0.2))
            source.Add(Entry(path, Name("new ", ++serial), false, sourceParent, random));
    };
    copyGroup(0, -1, -1, u"/data");
    for (size_t k = 0; k < folders.size(); ++k) {
        const auto [from, to] = folders[k];
        source[to].m_nFirstChild = source.GetSize();
        copyGroup(snapshot[from].m_nFirstChild, from, to, source[to].GetPath().Str());
    }
    return source;
}

// One folder of `files` files; the source lists them in another order.
std::pair<CItemTable, CItemTable> FlatPair(int files, Random& random)
{
    CItemTable snapshot;
    for (int i = 0; i < files; ++i)
        snapshot.Add(Entry(u"/flat", Name("file ", i), false, -1, random));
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
            item.SetName(Name("renamed ", ++serial));
        source.Add(std::move(item));
        if (Chance(random, 0.02))
            source.Add(Entry(u"/flat", Name("new ", ++serial), false, -1, random));
    }
    return {std::move(source), std::move(snapshot)};
}

// Best of `runs` compare jobs over copies of the tables, in milliseconds.
double TimeCompare(const CItemTable& source, const CItemTable& snapshot, int runs, CWorker& worker)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        worker.m_SourceItems = source;
        worker.m_SnapshotItems = snapshot;
        CFinalReport target;
        const auto start = Clock::now();
        worker.Start(OP_COMPARE, &target, CString());
        worker.WaitForEnd();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void Report(const char* what, const CItemTable& source, const CItemTable& snapshot, int runs)
{
    CWorker worker;
    const double ms = TimeCompare(source, snapshot, runs, worker);
    std::printf("%-34s %8d / %8d entries  compare %8.1f ms  (copy %d, delete %d)  target 1000 ms: %s\n", what,
                source.GetSize(), snapshot.GetSize(), ms, worker.GetCount(6), worker.GetCount(7),
                ms <= 1000 ? "met" : "MISSED");
}

int SaveSnapshot(const char* folder, const char* file)
{
    CWorker worker;
    worker.m_bChecksums = false;
    CFinalReport target;
    worker.Start(OP_SCAN_SNAPSHOT, &target, CString::FromFileName(folder));
    worker.WaitForEnd();
    worker.Start(OP_SAVE_SNAPSHOT, &target, CString::FromFileName(file));
    worker.WaitForEnd();
    if (!worker.m_SnapshotFile.m_bOpened || worker.m_SnapshotFile.m_nError != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", file, std::strerror(worker.m_SnapshotFile.m_nError));
        return 1;
    }
    std::printf("%d entries\n", worker.m_SnapshotItems.GetSize());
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
    const CItemTable snapshot = SnapshotTree(options.entries, random);
    const CItemTable source = MutatedSource(snapshot, random);
    Report("tree, ~10% changed", source, snapshot, options.runs);
    const auto [flatSource, flatSnapshot] = FlatPair(options.flat, random);
    Report("flat folder, ~10% changed", flatSource, flatSnapshot, options.runs);
    return 0;
}

// A snapshot with digests, as `tarvik-cli snapshot` takes it (the walk with
// its digest phase, then the save), with the digest thread count given.
//
//   tarvik-bench-snapshot-threads FOLDER FILE.fsi THREADS   (0: one per processor)

#include <cstdio>
#include <cstdlib>

#include "engine/platform/ReportTarget.h"
#include "worker/Worker.h"

namespace {

// Reports are dropped; the job's end is learnt by joining its thread.
class NoTarget final : public IReportTarget {
public:
    void Post(WorkerReport) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER FILE.fsi THREADS\n", argv[0]);
        return 2;
    }
    NoTarget target;
    CWorker worker;
    worker.Options().m_bChecksums = true;
    worker.Options().m_nDigestThreads = static_cast<unsigned>(std::atoi(argv[3]));
    worker.Start(OP_SCAN_SNAPSHOT, &target, CString::FromFileName(argv[1]));
    worker.WaitForEnd();
    worker.Start(OP_SAVE_SNAPSHOT, &target, CString::FromFileName(argv[2]));
    worker.WaitForEnd();
    const int missing = worker.GetCount(8);
    std::printf("entries %d, files without a digest %d\n", worker.GetCount(0), missing);
    return worker.State().m_SnapshotFile.m_nError == 0 ? 0 : 1;
}

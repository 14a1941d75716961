// The copy job alone, on a whole tree: every file of SOURCE is listed (as
// against a snapshot of an empty target) and copied into DEST.
//
//   tarvik-bench-copy [--checksums] [--one-file] SOURCE DEST
//
// Prints the number of files copied and any error line; exit 1 on errors.

#include <chrono>
#include <cstdio>
#include <string>

#include "worker/Worker.h"

namespace {

void RunToEnd(CWorker& worker, int op, const CString& path)
{
    CReportQueue reports;
    worker.Start(op, &reports, path);
    WorkerReport report;
    while (!(reports.WaitNext(report, std::chrono::seconds(1)) && report.message == WM_WORKER_COUNT &&
             report.wParam == -1)) {
    }
    worker.WaitForEnd();
}

}  // namespace

int main(int argc, char** argv)
{
    bool checksums = false;
    bool oneFile = false;
    int first = 1;
    for (; first < argc && std::string(argv[first]).starts_with("--"); ++first) {
        const std::string flag = argv[first];
        checksums = checksums || flag == "--checksums";
        oneFile = oneFile || flag == "--one-file";
    }
    if (argc - first != 2) {
        std::fputs("usage: tarvik-bench-copy [--checksums] [--one-file] SOURCE DEST\n", stderr);
        return 2;
    }
    // Every file of the source listed, as a comparison with an empty target would.
    CWorker scanner;
    RunToEnd(scanner, OP_SCAN_SOURCE, CString::FromFileName(argv[first]));
    WorkerState listed = scanner.State();
    for (int i = 0; i < listed.m_SourceItems.GetSize(); ++i) {
        if (!listed.m_SourceItems[i].IsFolder())
            listed.m_CopyList.Add(i);
    }
    CWorker worker(std::move(listed));
    worker.Options().m_bChecksums = checksums;
    worker.Options().m_bOneFile = oneFile;
    worker.Options().m_bDeleteScript = false;
    RunToEnd(worker, OP_COPY, CString::FromFileName(argv[first + 1]));
    std::printf("copied %d files\n", worker.State().m_nCopied);
    for (const CString& line : worker.State().m_Errors)
        std::fprintf(stderr, "%s\n", line.ToFileName().c_str());
    return worker.State().m_Errors.IsEmpty() ? 0 : 1;
}

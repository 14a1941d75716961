// The copy job alone, on a whole tree: every file of SOURCE is listed (as
// against a snapshot of an empty target) and copied into DEST.
//
//   tarvik-bench-copy [--checksums] [--one-file] SOURCE DEST
//
// Prints the number of files copied and any error line; exit 1 on errors.

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Worker.h"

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
    CWorker worker;
    worker.m_bChecksums = checksums;
    worker.m_bOneFile = oneFile;
    worker.m_bDeleteScript = false;
    RunToEnd(worker, OP_SCAN_SOURCE, CString::FromFileName(argv[first]));
    for (int i = 0; i < worker.m_SourceItems.GetSize(); ++i) {
        if (!worker.m_SourceItems[i].IsFolder())
            worker.m_CopyList.Add(i);
    }
    RunToEnd(worker, OP_COPY, CString::FromFileName(argv[first + 1]));
    std::printf("copied %d files\n", worker.m_nCopied);
    for (const CString& line : worker.m_Errors)
        std::fprintf(stderr, "%s\n", line.ToFileName().c_str());
    return worker.m_Errors.IsEmpty() ? 0 : 1;
}
